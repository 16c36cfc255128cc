// The DOS programs that the build assembles from the tests/*.asm sources.
#pragma once
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tessera_testing {

inline std::string dosprog_path(const std::string& name) {
  return std::string(TESSERA_DOSPROG_DIR) + "/" + name;
}

// The program's bytes; throws (which fails the test) when it was not built.
inline std::string dosprog(const std::string& name) {
  std::ifstream in(dosprog_path(name), std::ios::binary);
  if (!in) throw std::runtime_error("no test program " + dosprog_path(name));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tessera_testing
