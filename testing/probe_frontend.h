// A test front end that notes the cursor each time the line editor waits
// for its next key.
#pragma once
#include <string>
#include <vector>

#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/machine.h"

namespace tessera_testing {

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

}  // namespace tessera_testing
