// A program that writes the machine's ports in a tight loop and never reads
// an answer: the devices keep what their hardware keeps, so the host
// process stays small, and one SIGTERM still ends the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/binary_fuzz.h"
#include "testing/dosprog.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(PortStorm, DevicesStayBoundedAndTheRunEndsOnSigterm) {
  tessera_testing::TempDir c;
  c.write("STORM.COM", tessera_testing::dosprog("STORM.COM"));
  pid_t pid = tessera_testing::detail::fork_patiently();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    setenv("XDG_STATE_HOME", (c / "state").c_str(), 1);
    execl(TESSERA_BIN, TESSERA_BIN, "--drive", ("C=" + c.path()).c_str(), "/C", "storm",
          nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // The program is running once the process has settled; what it grows by
  // from then on is what the storm costs.
  std::this_thread::sleep_for(500ms);
  long settled = binary_fuzz::rss_kib(pid);
  long most = settled;
  for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
    most = std::max(most, binary_fuzz::rss_kib(pid));
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "one SIGTERM did not end the storm within 5 s";
  }
  EXPECT_LT(most - settled, 16 * 1024) << "grew from " << settled << " KiB to " << most << " KiB";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

}  // namespace
