// Standard output a pipe whose reader reads nothing: the shell waits for it,
// and one SIGTERM ends the run all the same.
#include <gtest/gtest.h>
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

TEST(StalledOutput, OneSignalEndsARunBlockedOnItsOutput) {
  tessera_testing::TempDir c;
  c.write("BIG.TXT", std::string(4 << 20, 'x'));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = tessera_testing::detail::fork_patiently();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out[1], 1);
    close(out[0]);
    setenv("XDG_STATE_HOME", (c / "state").c_str(), 1);
    execl(TESSERA_BIN, TESSERA_BIN, "--drive", ("C=" + c.path()).c_str(), "/C", "type big.txt",
          nullptr);
    _exit(127);
  }
  close(out[1]);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(500ms);  // the pipe is full by now
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  bool ended = waitpid(pid, &status, WNOHANG) != 0;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  ASSERT_TRUE(ended) << "one SIGTERM did not end it within 5 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

}  // namespace
