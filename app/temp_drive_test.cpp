// Pipes on a read-only drive C: through the binary: their files go to the
// launcher's own drive, which DIR of C: never shows and the end removes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

// The host's temporary directory for the runs of one test.
class TempDriveTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TMPDIR", host_tmp_.path().c_str(), 1); }
  void TearDown() override { unsetenv("TMPDIR"); }
  // No directory of the launcher's left behind (the runs' own files are there).
  bool nothing_left() const {
    for (const auto& e : std::filesystem::directory_iterator(host_tmp_.path()))
      if (e.path().filename().string().rfind("tessera-pipes-", 0) == 0) return false;
    return true;
  }
  TempDir host_tmp_;
};

TEST_F(TempDriveTest, PipesWorkOnAReadOnlyDriveC) {
  TempDir c;
  c.write("B.TXT", "b\r\n");
  c.write("A.TXT", "a\r\n");
  struct {
    std::string command, out;
  } cases[] = {
      {"dir /b | sort", "A.TXT        \r\nB.TXT        \r\n\r\n"},
      {"dir /b | sort /r | find \"A\"", "A.TXT        \r\n\r\n"},
      {"type b.txt | sort | more", "b\r\n\r\n"},
  };
  for (const auto& k : cases) {
    auto r = run_tessera({"--drive", "C=" + c.path() + ",ro", "/C", k.command});
    EXPECT_EQ(r.out, k.out) << k.command;
    EXPECT_EQ(r.err, "") << k.command;
    EXPECT_EQ(r.status, 0) << k.command;
    EXPECT_TRUE(nothing_left()) << k.command;
  }
  // A session whose TEMP names a place it cannot write ends up there too.
  auto r = run_tessera({"--drive", "C=" + c.path() + ",ro", "/K", "set TEMP=C:\\"},
                       "dir /b | sort\necho done\n");
  EXPECT_THAT(r.out, HasSubstr("dir /b | sort\r\nA.TXT        \r\nB.TXT        \r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("Abort")));
  EXPECT_THAT(r.out, HasSubstr("done"));
  EXPECT_TRUE(nothing_left());
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator(c.path()))
    names += e.path().filename().string() + " ";
  EXPECT_TRUE(names == "A.TXT B.TXT " || names == "B.TXT A.TXT ") << names;
}

// A writable C: needs no drive of the launcher's: a pipe's file goes where
// the shell always put it, into the current directory.
TEST_F(TempDriveTest, WritableDriveCHasNone) {
  TempDir c;
  auto r = run_tessera({"--drive", "C=" + c.path(), "/C", "echo x | dir /b"});
  EXPECT_EQ(r.out, "CMD0         \r\n\r\n");
}

}  // namespace
