// Start-up through the tessera binary: /C and /K, option errors, the shell's
// own path, the start-up log, the permanent shell with its autoexec
// countdown, and the halt when a permanent shell runs out of input.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::HasSubstrsInOrder;
using tessera_testing::Not;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

const char kHelp93[] = "Starts a new copy of the Quillix command shell.\r\n";
const char kHalt[] =
    "\r\r\n\r\r\nThe shell is about to be terminated, though, this is\r\r\n"
    "forbidden (usually by enabling the \"/P\" option).\r\r\n";

TEST(Startup, CommandOptions) {
  TempDir c;
  auto r = run_tessera_on(c.path(), {"/C", "echo", "hi"});
  EXPECT_EQ(r.out, "hi\r\n\r\n");
  EXPECT_EQ(r.status, 0);

  r = run_tessera_on(c.path(), {"/Cecho", "glued"});
  EXPECT_EQ(r.out, "glued\r\n\r\n");

  // /K runs the command, then reads the keyboard until the input ends.
  r = run_tessera_on(c.path(), {"/K", "echo", "first"}, "echo second\n");
  EXPECT_EQ(r.out, "first\r\n\r\nC:\\>echo second\r\nsecond\r\n\r\nC:\\>");
  EXPECT_EQ(r.status, 0);

  // EXIT ends a shell that may end after its line.
  r = run_tessera_on(c.path(), {"/K", "rem"}, "exit\necho never\n");
  EXPECT_EQ(r.out, "\r\nC:\\>exit\r\n\r\n");
  // The same for the command of /K: no prompt follows.
  r = run_tessera_on(c.path(), {"/K", "exit"}, "echo never\n");
  EXPECT_EQ(r.out, "\r\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Startup, InteractiveStartShowsBannerAndCommandList) {
  TempDir c;
  auto r = run_tessera_on(c.path(), {}, "");
  EXPECT_THAT(r.out, StartsWith("\r\nTessera 1.0\r\n\r\nInternal commands available:\r\n"));
  EXPECT_THAT(r.out, HasSubstr("[start logging] \r\n\r\nC:\\>"));
}

TEST(Startup, OptionErrorsShowHelpAndSkipTheCommand) {
  TempDir c;
  auto r = run_tessera_on(c.path(), {"/X", "/C", "echo", "no"});
  EXPECT_THAT(r.out, StartsWith(std::string("Invalid switch. - /X\r\n") + kHelp93));
  EXPECT_THAT(r.out, Not(HasSubstr("no\r\n")));
  EXPECT_THAT(r.out, Not(HasSubstr("Tessera 1.0")));

  // (The launcher keeps the quotes of a host argument as part of the word,
  // so the quoted switch comes from a secondary shell's command line.)
  r = run_tessera_on(c.path(), {"/C", "command \"/C\" echo no"});
  EXPECT_THAT(r.out,
              StartsWith("The /C and /K options cannot be quoted,\r\nthey are ignored.\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr(kHelp93)));
  EXPECT_THAT(r.out, Not(HasSubstr("no\r\n")));

  // The second word names the terminal device; a third is one too many.
  r = run_tessera_on(c.path(), {"Z:\\", "NOSUCH", "extra", "/C", "echo", "no"});
  EXPECT_THAT(r.out, StartsWith("Too many parameters. - extra\r\n"));
  EXPECT_THAT(r.out, HasSubstrsInOrder({"Too many parameters. - extra\r\n",
                                        "Invalid or no read-write device 'NOSUCH'.\r\n", kHelp93}));
  EXPECT_THAT(r.out, Not(HasSubstr("no\r\n")));
}

TEST(Startup, ShellPathFromTheCommandLine) {
  TempDir c;
  auto r = run_tessera_on(c.path(), {"Z:", "/C", "rem"});
  EXPECT_EQ(r.out,
            "The path to COMMAND.COM must be fully qualified!\r\n"
            "That means including drive letter and beginning with a backslash.\r\n"
            "For example: C:\\QXOS\r\n\r\nCOMMAND.COM assumes this path now:\r\nZ:\\\r\n\r\n");
  r = run_tessera_on(c.path(), {"C:\\", "/C", "rem"});
  EXPECT_EQ(r.out, "Unable to open file 'C:\\COMMAND.COM'\r\n\r\n");
}

TEST(Startup, EveryStartAddsALogLine) {
  TempDir c, log;
  run_tessera_on(c.path(), {"--log", log / "t.log", "/C", "rem"});
  run_tessera_on(c.path(), {"--log", log / "t.log", "/C", "rem", "again"});
  EXPECT_EQ(log.read("t.log"),
            "\"Z:\\COMMAND.COM\": /C rem\r\n\"Z:\\COMMAND.COM\": /C rem again\r\n");
}

TEST(Startup, PermanentShellWithoutAutoexecAsksDateAndTime) {
  TempDir c;
  auto r = run_tessera({"--drive", "C=" + c.path(), "--clock", "2000-03-28T09:05:07",
                        "/P:start.bat"},
                       "\n\n");
  EXPECT_THAT(r.out,
              StartsWith("\r\nTessera 1.0\r\nstart.bat not found.\r\n"
                         "Current date is Tue 03-28-2000\r\nEnter new date (mm-dd-[yy]yy):\r\n"
                         "Current time is  9:05:"));
}

// The first key decides: F5 skips the autoexec file, F8 steps through it,
// any other key runs it. EXIT does not end a permanent shell.
TEST(Startup, AutoexecCountdown) {
  TempDir c;
  // A permanent shell ends (halted) at the end of its keys.
  auto permanent = [&](const std::string& keys) {
    return run_tessera({"--drive", "C=" + c.path(), "/P"}, keys);
  };
  c.write("AUTOEXEC.BAT", "@echo in autoexec\r\n");
  const char* countdown = "\r\nTessera 1.0\r\n\r\nPress F8 for trace mode, or F5 to bypass "
                          "\\autoexec.bat... 3\b \r\n";
  auto r = permanent("\x1b[15~");
  EXPECT_THAT(r.out, StartsWith(std::string(countdown) + "Bypassing \\autoexec.bat\r\nC:\\>"));

  r = permanent(" exit\necho after\n");
  EXPECT_THAT(
      r.out,
      StartsWith(std::string(countdown) +
                 "\r\nin autoexec\r\n\r\nC:\\>exit\r\n\r\nC:\\>echo after\r\nafter\r\n\r\nC:\\>" +
                 kHalt));

  r = permanent("\x1b[19~\r");
  EXPECT_THAT(r.out,
              StartsWith(std::string(countdown) + "\\autoexec.bat [Enter=Yes, ESC=No]  \b\r\n\r\n" +
                         "echo in autoexec [Enter=Yes, ESC=No] "));
}

// The launcher tries the file first and says which host file failed.
TEST(Startup, UnwritableLogEndsTheShell) {
  TempDir c;
  auto r = run_tessera_on(c.path(), {"--log", c / "no/such/dir/t.log", "/C", "echo", "no"});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("cannot open the log file " + (c / "no/such/dir/t.log")));
}

}  // namespace

namespace {

// A permanent shell whose keys come from /dev/null ends by itself: nobody is
// left to reboot it.
TEST(Startup, HaltEndsAtTheEndOfInput) {
  TempDir c;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::string drive = "C=" + c.path();
    execl(TESSERA_BIN, TESSERA_BIN, "--drive", drive.c_str(), "/P", (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
