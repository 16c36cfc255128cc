// Where the start-up log goes: the user's state directory, --log, none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

// The complete log after a single run of rem, compared byte for byte.
const char kLine[] = "\"Z:\\COMMAND.COM\": /C rem\r\n";

// Runs with TESSERA_TEST_STATE set (the state directory the run sees).
tessera_testing::TesseraRun run_with_state(const std::string& state, const std::string& c,
                                           std::vector<std::string> args) {
  // The environment belongs to the whole process, so calls must not overlap in threads. The
  // variable is removed afterwards to keep it from later runs.
  setenv("TESSERA_TEST_STATE", state.c_str(), 1);
  auto r = run_tessera_on(c, args);
  unsetenv("TESSERA_TEST_STATE");
  return r;
}

TEST(StartupLog, LivesInTheStateDirectoryNotOnDriveC) {
  TempDir c, state;
  EXPECT_EQ(run_with_state(state.path(), c.path(), {"/C", "rem"}).status, 0);
  EXPECT_EQ(state.read("tessera/tessera.log"), kLine);
  EXPECT_FALSE(c.exists("TESSERA.LOG"));
  // Without XDG_STATE_HOME: ~/.local/state.
  TempDir home;
  const char* old = getenv("HOME");
  // Copied before HOME changes, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("HOME", home.path().c_str(), 1);
  run_with_state("", c.path(), {"/C", "rem"});
  setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(home.read(".local/state/tessera/tessera.log"), kLine);
}

TEST(StartupLog, ShowsAsCTesseraLogButIsNotListed) {
  TempDir c, state;
  // A real file of the same name on the drive shows which one is reached: TYPE must give the log,
  // and this file must stay as it is.
  c.write("TESSERA.LOG", "the user's own file\r\n");
  auto r = run_with_state(state.path(), c.path(), {"/C", "type c:\\tessera.log"});
  // The log already holds the line of the very command that types it, so the shell logs a command
  // before running it.
  EXPECT_EQ(r.out, std::string("\"Z:\\COMMAND.COM\": /C type c:\\tessera.log\r\n\r\n"));
  r = run_with_state(state.path(), c.path(), {"/C", "dir /b c:\\"});
  // The listing leaves the name out even though the host folder does contain such a file.
  EXPECT_THAT(r.out, Not(HasSubstr("TESSERA")));
  EXPECT_EQ(c.read("TESSERA.LOG"), "the user's own file\r\n");
}

TEST(StartupLog, LogOptionAndReadOnlyDriveC) {
  TempDir c, logs;
  auto r = run_tessera_on(c.path() + ",ro", {"--log", logs / "my.log", "/C", "echo", "started"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "started\r\n\r\n");
  EXPECT_EQ(logs.read("my.log"), "\"Z:\\COMMAND.COM\": /C echo started\r\n");
  r = run_tessera_on(c.path(), {"--log", "none", "/C", "echo", "quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quiet\r\n\r\n");
  EXPECT_FALSE(c.exists("TESSERA.LOG"));
  r = run_tessera_on(c.path(), {"--log", logs / "missing/dir/x.log", "/C", "rem"});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.err, "tessera: cannot open the log file " + (logs / "missing/dir/x.log") +
                       ": No such file or directory\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(run_tessera({"--log="}).status, 2);
}

// A CI container: HOME names no directory that can be made. The shell runs
// without its log and says once which host path failed and why.
TEST(StartupLog, AnUnusableStateDirectoryOnlyCostsTheLog) {
  TempDir c, io;
  chmod(c.path().c_str(), 0755);
  c.write("hello.txt", "hi\r\n");
  chmod((c / "hello.txt").c_str(), 0644);
  io.write("file", "");
  struct Case {
    std::string as_user;  // a command in front of the binary
    std::string home;
    std::string reason;
  };
  std::vector<Case> cases = {
      // A regular file where a directory should be: refused also to root.
      {"", io / "file", "cannot make " + (io / "file/.local") + ": Not a directory"},
  };
  // An unprivileged user whose HOME does not exist (as root: as nobody).
  if (geteuid() != 0)
    cases.push_back({"", "/nonexistent", "cannot make /nonexistent: Permission denied"});
  else if (access("/usr/bin/setpriv", X_OK) == 0)
    cases.push_back({"/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups",
                     "/nonexistent", "cannot make /nonexistent: Permission denied"});
  for (const Case& k : cases) {
    std::string cmd = "cd " + io.path() + " && env -u XDG_STATE_HOME HOME=" + k.home + " " +
                      k.as_user + " " + TESSERA_BIN + " --drive C=" + c.path() +
                      " /C type hello.txt >out 2>err";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    EXPECT_EQ(io.read("out"), "hi\n\n") << cmd;
    EXPECT_EQ(io.read("err"), "tessera: running without a start-up log: " + k.reason + "\n")
        << cmd;
  }
}

TEST(StartupLog, ShellsStartingAtOnceLoseNoLine) {
  TempDir c, logs;
  // Sized before the threads start: each holds a reference to its own element, which a growing
  // vector would invalidate.
  std::vector<tessera_testing::TesseraRun> runs(64);
  std::vector<std::thread> shells;
  // 64 shells at once take a while on a small, busy machine: each is given
  // long enough that only a lost line can fail the test.
  for (auto& run : runs)
    shells.emplace_back([&] {
      run = run_tessera({"--drive", "C=" + c.path(), "--log", logs / "t.log", "/C", "rem"}, "",
                        "", 300000);
    });
  // Results may be read only after every thread has finished writing its own.
  for (auto& t : shells) t.join();
  for (const auto& run : runs) EXPECT_EQ(run.status, 0) << run.err;
  std::string log = logs.read("t.log");
  // Each shell adds one line, so a line overwritten by another shell would leave fewer than 64
  // newlines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 64);
}

}  // namespace
