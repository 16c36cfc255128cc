// SIGTERM at random moments into a secondary shell's batch file that runs a
// redirected program, in a terminal: every run ends with 143 and leaves the
// terminal as it found it. TESSERA_STRESS_RUNS=200 runs it by hand at
// length; CTest runs a few.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// One run in a fresh terminal, signalled after `ms`; its status, and whether
// the terminal's modes came back.
int run_in_terminal(const tessera_testing::TempDir& c, int ms, bool* restored) {
  int master, slave;
  winsize ws{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return -1;
  termios before;
  tcgetattr(slave, &before);
  pid_t pid = tessera_testing::detail::fork_patiently();
  if (pid == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    setenv("XDG_STATE_HOME", (c / "state").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // a power-off frees nothing on its way out
    execl(TESSERA_BIN, TESSERA_BIN, "--drive", ("C=" + c.path()).c_str(), "/C",
          "command /c run.bat", nullptr);
    _exit(127);
  }
  auto signal_at = Clock::now() + std::chrono::milliseconds(ms);
  auto give_up = signal_at + std::chrono::seconds(10);
  bool signalled = false;
  int status = -1;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5) > 0 && read(master, buf, sizeof buf) < 0) {
    }  // the screen is drained, or the terminal front end would wait for it
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (!signalled && Clock::now() >= signal_at) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    if (Clock::now() > give_up) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  termios after;
  tcgetattr(slave, &after);
  *restored = same_modes(before, after);
  close(master);
  close(slave);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StopSignalStress, EveryRunEndsWith143AndRestoresTheTerminal) {
  tessera_testing::TempDir c;
  c.write("ERRLVL.COM", tessera_testing::dosprog("ERRLVL.COM"));
  c.write("RUN.BAT", "@echo off\r\n:top\r\nerrlvl 0 > out.txt\r\ntype out.txt | errlvl 1\r\ngoto top\r\n");
  const char* runs_env = getenv("TESSERA_STRESS_RUNS");
  int runs = runs_env ? atoi(runs_env) : 12;
  std::mt19937 rng(runs);
  for (int i = 0; i < runs; ++i) {
    int ms = 20 + int(rng() % 600);
    bool restored = false;
    int status = run_in_terminal(c, ms, &restored);
    EXPECT_EQ(status, 128 + SIGTERM) << "run " << i << ", signal after " << ms << " ms";
    EXPECT_TRUE(restored) << "run " << i << ", signal after " << ms << " ms";
  }
}

}  // namespace
