// Key scripts for the in-process test front end.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "machine/frontends/test_frontend.h"

namespace tessera_testing {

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

}  // namespace tessera_testing
