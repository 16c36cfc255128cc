// The start-up log, C:\TESSERA.LOG to DOS, only ever grows by whole lines at
// its end, whatever DOS calls aim at it and by whichever of its names: a
// create or truncate appends (and is refused on a read-only C:), writes go
// to the end, delete and rename are refused, and a copy from one of its
// names to another is a copy onto itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::HasSubstr;

constexpr const char* kEarlier = "earlier line\r\n";

struct LogDrive : tessera_testing::TempDir {
  std::string log_dir;  // the state directory, on the drive or beside it
  explicit LogDrive(bool inside) : log_dir(path() + (inside ? "/c/STATE" : "/state")) {
    mkdir("c");
    write("c/A.TXT", "alpha\r\n");
    write("c/LOGW.COM", tessera_testing::dosprog("LOGW.COM"));
    std::string rel = inside ? "c/STATE" : "state";
    mkdir(rel);
    mkdir(rel + "/tessera");
    write(rel + "/tessera/tessera.log", kEarlier);
  }
  std::string log() const { return read(log_dir.substr(path().size() + 1) + "/tessera/tessera.log"); }
  tessera_testing::TesseraRun run(const std::string& command, const std::string& c_options = "") {
    setenv("TESSERA_TEST_STATE", log_dir.c_str(), 1);
    auto r = tessera_testing::run_tessera({"--drive", "C=" + path() + "/c" + c_options, "/C", command},
                                          "F\nF\nF\n");
    unsetenv("TESSERA_TEST_STATE");
    return r;
  }
};

// The log after the run: what it held, the run's own line, then `added`.
std::string grown(const std::string& command, const std::string& added) {
  return std::string(kEarlier) + "\"Z:\\COMMAND.COM\": /C " + command + "\r\n" + added;
}

TEST(MappedLog, GrowsByWholeLinesAtItsEnd) {
  const struct {
    const char* command;
    const char* options;
    const char* added;
  } cases[] = {
      {"echo x > c:\\tessera.log", "", "x\r\n"},  // create with truncation
      {"echo x >> c:\\tessera.log", "", "x\r\n"},
      {"copy /y a.txt c:\\tessera.log", "", "alpha\r\n"},  // create, then the host copy
      {"logw", "", "abc\r\n"},  // 3Dh and 40h at offset 0; 43h and FCB open answer
      {"echo x > c:\\tessera.log", ",ro", ""},  // refused, as a create on a read-only C:
      {"logw", ",ro", "abc\r\n"},             // an open for writing is not
      {"del c:\\tessera.log", "", ""},
      {"ren c:\\tessera.log x.log", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + c.options);
    LogDrive d(false);
    auto r = d.run(c.command, c.options);
    EXPECT_EQ(d.log(), grown(c.command, c.added)) << r.out;
    if (std::string(c.command) == "logw") {
      EXPECT_EQ(r.status, 0);
    }
  }
}

// Started with its state directory on drive C:, the log has a second DOS
// name inside the drive: both are the one file.
TEST(MappedLog, ItsNameInsideTheDriveIsTheSameFile) {
  const char* in_drive = "c:\\state\\tessera\\tessera.log";
  const struct {
    std::string command;
    const char* shows;
    const char* added;
  } cases[] = {
      {std::string("copy /y c:\\tessera.log ") + in_drive, "to itself", ""},
      {std::string("copy /y ") + in_drive + " c:\\tessera.log", "to itself", ""},
      {std::string("copy /y a.txt ") + in_drive, "=>", "alpha\r\n"},
      {std::string("echo x > ") + in_drive, "", "x\r\n"},
      {std::string("del ") + in_drive, "denied", ""},
      {std::string("ren ") + in_drive + " x.log", "denied", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    LogDrive d(true);
    auto r = d.run(c.command);
    EXPECT_THAT(r.out, HasSubstr(c.shows));
    EXPECT_EQ(d.log(), grown(c.command, c.added));
  }
}

}  // namespace
