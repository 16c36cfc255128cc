// Start-up cost: runs `tessera /C rem` 100 times on a temporary drive C: and
// prints the median, the fastest and the slowest wall-clock time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

extern char** environ;

int main() {
  constexpr int kRuns = 100;
  tessera_testing::TempDir c;
  // Must outlive the loop: argv keeps a pointer into this string.
  std::string drive = "C=" + c.path();
  const char* argv[] = {TESSERA_BIN, "--drive", drive.c_str(), "/C", "rem", nullptr};

  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  // All three standard streams go to /dev/null, so no run waits for input and no terminal drawing
  // enters the times.
  posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);

  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &io, nullptr, const_cast<char**>(argv), environ) != 0) {
      std::perror("posix_spawn");
      return 1;
    }
    int status = 0;
    // Waiting inside the timed span makes it cover the whole life of the process, and keeps runs
    // from overlapping.
    waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    // One failed or killed run ends the benchmark, so that its time cannot distort the figures.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run %d ended with status %d\n", i, status);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  posix_spawn_file_actions_destroy(&io);
  // The three figures are picked by position and need this order. With 100 runs the median is the
  // mean of indexes 49 and 50, a formula that fits an even count only.
  std::sort(ms.begin(), ms.end());
  std::printf("tessera /C rem, %d runs: median %.2f ms, fastest %.2f ms, slowest %.2f ms\n", kRuns,
              (ms[kRuns / 2 - 1] + ms[kRuns / 2]) / 2, ms.front(), ms.back());
  return 0;
}
