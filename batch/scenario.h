// Scenario tests of batch processing: a temporary host directory mounted as
// drive C and the real tessera binary run on it.
#pragma once
#include <sys/xattr.h>

#include <cstring>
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
  // A file with DOS attribute bits ("0x2" hidden, "0x4" system), kept where
  // the drive keeps them; false when the host file system cannot.
  bool put_with_attr(const std::string& name, const char* bits) const {
    put(name, "");
    return setxattr((*this / name).c_str(), "user.DOSATTRIB", bits, strlen(bits), 0) == 0;
  }

  // Standard output of `tessera --drive C=here /C command`.
  std::string run(const std::string& command) const {
    return tessera_testing::run_tessera_on(path(), {"/C", command}).out;
  }
};

}  // namespace batch_scenario
