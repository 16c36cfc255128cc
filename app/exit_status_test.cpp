// The host status of a run: the shell's own exit code, else the error level
// it leaves behind, else 128 + the number of the signal that powered it off.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::dosprog_path;
using tessera_testing::run_tessera;
using tessera_testing::TempDir;

// A power-off unwinds the shell from the middle of a command and the process
// ends right after: what the command held is not freed, nor need it be. The
// leak check of a sanitizer build would turn that into status 1.
class PowerOffRun : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ASAN_OPTIONS", "detect_leaks=0", 1); }
  void TearDown() override { unsetenv("ASAN_OPTIONS"); }
};

TEST(ExitStatus, ErrorLevelOfProgramsAndBatchFiles) {
  TempDir c;
  std::filesystem::copy_file(dosprog_path("ERRLVL.COM"), c / "ERRLVL.COM");
  c.write("LAST.BAT", "@echo off\r\nerrlvl 9\r\nerrlvl 4\r\n");
  c.write("NONE.BAT", "@echo off\r\nerrlvl 9\r\nnosuchprog\r\n");
  const struct {
    std::vector<std::string> args;
    std::string keys;
    int status;
  } cases[] = {
      {{"/C", "errlvl", "7"}, "", 7},
      {{"/C", "errlvl", "255"}, "", 255},
      {{"/C", "last"}, "", 4},
      // A command that is not found leaves the error level as it was.
      {{"/C", "none"}, "", 9},
      {{"/C", "nosuchprog"}, "", 0},
      {{"/C", "exit"}, "", 0},
      {{}, "errlvl 3\nexit\n", 3},
      {{}, "errlvl 5\n", 5},
  };
  for (const auto& c_ : cases) {
    std::vector<std::string> args = {"--drive", "C=" + c.path()};
    args.insert(args.end(), c_.args.begin(), c_.args.end());
    auto run = run_tessera(args, c_.keys);
    EXPECT_EQ(run.status, c_.status) << c_.keys << (c_.args.empty() ? "" : c_.args.back());
  }
}

// A long native loop notices the power-off at once: the COPY of a file that
// would take many seconds stops where it is.
TEST_F(PowerOffRun, StopSignalsEndACopyInProgress) {
  for (int sig : {SIGTERM, SIGHUP}) {
    TempDir c;
    std::filesystem::resize_file((c.write("BIG.DAT", ""), c / "BIG.DAT"), 3000000000ull);
    // The signal comes once the copy has begun.
    auto run = tessera_testing::run_tessera_steps(
        {"--drive", "C=" + c.path()}, "copy big.dat new.dat\n",
        {{[&](const std::string&) { return c.exists("NEW.DAT"); }, "", sig}}, 60000);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 128 + sig);
    EXPECT_LT(std::filesystem::file_size(c / "NEW.DAT"), 3000000000ull) << sig;
  }
}

TEST_F(PowerOffRun, StopSignalsEndBatchLoopsAndPrograms) {
  TempDir c;
  c.write("SPIN.COM", std::string("\xEB\xFE", 2));  // jmp $: runs until stopped, however fast the CPU
  c.write("LOOP.BAT", "@echo off\r\n:again\r\ngoto again\r\n");
  // A label search through a long file, again and again.
  std::string far = "@goto end\r\n";
  for (int i = 0; i < 200000; ++i) far += "rem filler line\r\n";
  c.write("FAR.BAT", far + ":end\r\nfar\r\n");
  for (const char* command : {"loop", "far", "spin"}) {
    for (int sig : {SIGTERM, SIGHUP}) {
      auto run = run_tessera({"--drive", "C=" + c.path(), "/C", command}, "", "", 20000, 700, sig);
      EXPECT_FALSE(run.timed_out) << command;
      EXPECT_EQ(run.status, 128 + sig) << command;
      EXPECT_THAT(run.out, Not(HasSubstr("does not contain")));
    }
  }
}

}  // namespace
