// Test helpers of the input modules: a shell machine that finds its
// messages, a key script with named keys, and a front end that notes the
// cursor each time the line editor waits for its next key.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "app/testing/shell_machine.h"
#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/machine.h"

namespace input_testing {

// The shell's machine with COMSPEC set, so that messages come from the catalogue.
inline tessera_testing::ShellMachine::Options with_messages() {
  tessera_testing::ShellMachine::Options o;
  o.env = {"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"};
  return o;
}

// "ab{Left}{Home}\r": characters as they stand, named keys in braces.
inline void type_keys(machine::TestFrontend& fe, const std::string& script) {
  static const std::map<std::string, uint16_t> named = {
      {"Home", 0x4700}, {"Up", 0x4800},  {"Left", 0x4B00}, {"Right", 0x4D00},
      {"End", 0x4F00},  {"Down", 0x5000}, {"Ins", 0x5200},  {"Del", 0x5300},
      {"F1", 0x3B00},   {"PgUp", 0x4900}, {"Tab", 0x0F09},  {"Esc", 0x011B},
      {"BS", 0x0E08},   {"CtrlC", 0x2E03},
  };
  for (size_t i = 0; i < script.size(); ++i) {
    size_t close = script[i] == '{' ? script.find('}', i) : std::string::npos;
    if (close != std::string::npos && named.count(script.substr(i + 1, close - i - 1))) {
      fe.press(named.at(script.substr(i + 1, close - i - 1)));
      i = close;
    } else {
      fe.type(std::string(1, script[i]));
    }
  }
}

// Notes the cursor and its shape whenever the keyboard has run empty, that
// is once before every key the editor reads.
class ProbeFrontend : public machine::TestFrontend {
 public:
  struct Seen {
    Pos cursor;
    bool block;
  };
  explicit ProbeFrontend(machine::Machine& m) : TestFrontend(m), m_(m) {}
  bool at_input_end() override {
    if (m_.pc().keyboard().empty()) {
      const machine::Video& v = m_.pc().video();
      seen.push_back({cursor(), v.cursor_block()});
    }
    bool ended = TestFrontend::at_input_end();
    if (ended && !then_type.empty()) {
      held.clear();
      for (int r = 0; r < m_.pc().video().rows(); ++r) held.push_back(row(r));
      type(then_type);
      then_type.clear();
      ended = TestFrontend::at_input_end();
    }
    return ended;
  }
  std::vector<Seen> seen;
  // Typed once the script has run out, after the screen rows are kept in
  // `held`: shows a line as it stood before the key that ends it.
  std::string then_type;
  std::vector<std::string> held;

 private:
  machine::Machine& m_;
};

}  // namespace input_testing
