// Scenario tests of batch processing: a temporary host directory mounted as
// drive C and the real tessera binary run on it.
#pragma once
#include <filesystem>
#include <string>

#include "app/testing/run_tessera.h"
#include "app/testing/temp_dir.h"

namespace batch_scenario {

// LF line ends made CR LF, to write files and expected screens readably.
inline std::string crlf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

class Drive : public tessera_testing::TempDir {
 public:
  void put(const std::string& name, const std::string& bytes) const { write(name, bytes); }
  void mkdir(const std::string& name) const { std::filesystem::create_directories(*this / name); }

  // Standard output of `tessera --drive C=here /C command`.
  std::string run(const std::string& command) const {
    return tessera_testing::run_tessera_on(path(), {"/C", command}).out;
  }
};

}  // namespace batch_scenario
