// Standard output a pipe or terminal that takes nothing: the shell waits for
// it, and one SIGTERM ends the run all the same.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Runs `type big.txt` with standard output on `out` (whose other end nobody
// reads) and input on `in`: one SIGTERM ends it with 143.
void expect_one_signal_ends_it(int in, int out) {
  tessera_testing::TempDir c;
  c.write("BIG.TXT", std::string(4 << 20, 'x'));
  pid_t pid = tessera_testing::detail::fork_patiently();
  if (pid == 0) {
    setsid();
    dup2(in, 0);
    dup2(out, 1);
    setenv("XDG_STATE_HOME", (c / "state").c_str(), 1);
    execl(TESSERA_BIN, TESSERA_BIN, "--drive", ("C=" + c.path()).c_str(), "/C", "type big.txt",
          nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(500ms);  // the output is full by now
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  bool ended = waitpid(pid, &status, WNOHANG) != 0;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "one SIGTERM did not end it within 5 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

TEST(StalledOutput, OneSignalEndsARunBlockedOnAPipe) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  int null = open("/dev/null", O_RDONLY);
  expect_one_signal_ends_it(null, out[1]);
  for (int fd : {out[0], out[1], null}) close(fd);
}

// A terminal that takes nothing, as one stopped with XOFF.
TEST(StalledOutput, OneSignalEndsARunBlockedOnATerminal) {
  int master, slave;
  winsize ws{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  expect_one_signal_ends_it(slave, slave);
  close(master);
  close(slave);
}

}  // namespace
