// Start-up cost beside a small shell's: runs `tessera /C rem` on a temporary
// drive C: and `dash -c :` in turns, 200 times each, and prints the median,
// fastest and slowest wall-clock time of both and the ratio of the medians.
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

namespace {

struct Timing {
  const char* name;
  std::vector<const char*> argv;
  std::vector<double> ms;
  double median() const { return (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2; }
};

// One run: false when it could not start or did not end with status 0.
bool run(Timing& t, posix_spawn_file_actions_t* io, char** env) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, t.argv[0], io, nullptr, const_cast<char**>(t.argv.data()), env) != 0) {
    std::perror(t.argv[0]);
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", t.name, status);
    return false;
  }
  t.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  return true;
}

}  // namespace

int main() {
  constexpr int kRuns = 200;
  tessera_testing::TempDir c, state;
  std::string drive = "C=" + c.path();
  // The start-up log goes to a state directory of the run's own.
  std::vector<std::string> env_strings = {"XDG_STATE_HOME=" + state.path()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0) env_strings.push_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);

  Timing tessera{"tessera /C rem", {TESSERA_BIN, "--drive", drive.c_str(), "/C", "rem", nullptr}, {}};
  Timing dash{"dash -c :", {"/bin/dash", "-c", ":", nullptr}, {}};
  if (access(dash.argv[0], X_OK) != 0) dash.argv[0] = "/bin/sh";

  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  // In turns, so that both see the same load on the machine.
  for (int i = 0; i < kRuns; ++i)
    if (!run(tessera, &io, env.data()) || !run(dash, &io, env.data())) return 1;
  posix_spawn_file_actions_destroy(&io);

  for (Timing* t : {&tessera, &dash}) {
    std::sort(t->ms.begin(), t->ms.end());
    std::printf("%-15s %d runs: median %.3f ms, fastest %.3f ms, slowest %.3f ms\n", t->name,
                kRuns, t->median(), t->ms.front(), t->ms.back());
  }
  std::printf("ratio of the medians: %.2f\n", tessera.median() / dash.median());
  return 0;
}
