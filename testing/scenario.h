// Scenario helpers: temporary host directories mounted as drives, with the
// real tessera binary run on them.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <ctime>
#include <string>

#include "testing/crlf.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace tessera_testing {

// Drive C: alone.
class Drive : public TempDir {
 public:
  void put(const std::string& name, const std::string& bytes) const { write(name, bytes); }
  // A file with DOS attribute bits ("0x2" hidden, "0x4" system), kept where
  // the drive keeps them; false when the host file system cannot.
  bool put_with_attr(const std::string& name, const char* bits) const {
    put(name, "");
    return setxattr((*this / name).c_str(), "user.DOSATTRIB", bits, strlen(bits), 0) == 0;
  }

  // Standard output of `tessera --drive C=here /C command`.
  std::string run(const std::string& command) const {
    return run_tessera_on(path(), {"/C", command}).out;
  }
};

// A local time (UTC in these tests) as a host timestamp.
inline time_t stamp(int year, int month, int day, int hour, int minute) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return timegm(&t);
}

// For the file commands: drive C: (the shell's start-up log lands there) and
// drive D: with the files under test, at a fixed clock.
struct Drives {
  TempDir c, d;
  std::string d_options = ",label=FILES,serial=1234-ABCD,free=1048576";

  Drives() { setenv("TZ", "UTC", 1); }

  // A file on D: with its modification time.
  void put(const std::string& name, const std::string& bytes,
           time_t when = stamp(2024, 3, 5, 14, 7)) const {
    d.write(name, bytes);
    touch(name, when);
  }
  void mkdir(const std::string& name, time_t when = stamp(2024, 3, 5, 9, 30)) const {
    d.mkdir(name);
    touch(name, when);
  }
  void touch(const std::string& name, time_t when) const {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, (d / name).c_str(), times, 0);
  }
  std::string read(const std::string& name) const { return d.read(name); }
  bool exists(const std::string& name) const { return d.exists(name); }

  // Runs the lines (LF separated) as a batch file in D:\, with keys on
  // standard input; what the screen showed. Each line is kept from being
  // echoed, with the echo state left on or turned off.
  std::string run(const std::string& lines, const std::string& keys = "",
                  bool echo_on = false) const {
    std::string bat = echo_on ? "" : "@echo off\n";
    bat += "@d:\n@";
    for (char ch : lines) bat += ch == '\n' ? std::string("\n@") : std::string(1, ch);
    c.write("T.BAT", crlf(bat + "\n"));
    return run_tessera({"--drive", "C=" + c.path() + ",serial=0000-0001", "--drive",
                        "D=" + d.path() + d_options, "--clock", "2024-06-01T10:00:00", "/C",
                        "C:\\T.BAT"},
                       keys)
        .out;
  }
};

}  // namespace tessera_testing
