// LF line ends made CR LF, to write DOS files and expected screens readably.
#pragma once
#include <string>

namespace tessera_testing {

inline std::string crlf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

}  // namespace tessera_testing
