// Batch lines per second through the tessera binary, for one or more
// binaries side by side (default: the one built beside this program).
//   plain: 30,000 lines of SET, IF and ECHO to NUL, read one by one
//   goto:  ten passes of a GOTO loop over a 1,000-line file: every pass runs
//          the file from the top down to the GOTO back at its bottom
// Each binary runs each workload kRounds times, the binaries taking turns so
// that a change in the machine's load hits them alike; the median counts.
// Lines per second are taken over the whole run, start-up included; the
// start-up time (`/C rem`) is printed beside them.
//   bench_batch_lines [TESSERA...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/testing/temp_dir.h"

extern char** environ;

namespace {

constexpr int kRounds = 7;

struct Workload {
  const char* name;
  std::string file;
  std::string args;  // behind RUN
  double lines;      // lines the reader hands out in one run
};

Workload plain(int lines) {
  const char* cycle[] = {"set v=value\r\n", "if \"%v%\"==\"value\" echo yes >nul\r\n",
                         "echo line >nul\r\n"};
  std::string s = "@echo off\r\n";
  for (int i = 0; i < lines; ++i) s += cycle[i % 3];
  return {"plain", s + "echo done\r\n", "", lines + 2.0};
}

// Each pass runs the file from its top label to the GOTO back at its
// bottom; the reader reads every line but the last once a pass.
Workload goto_loop(int lines, int passes) {
  std::string s = "@echo off\r\n:top\r\nshift\r\n";
  for (int i = 0; i < lines - 5; ++i) s += "rem filler line\r\n";
  s += "if not \"%1\"==\"\" goto top\r\necho done\r\n";
  std::string args;
  for (int i = 0; i < passes; ++i) args += " x";
  return {"goto", s, args, double(passes) * (lines - 1) + 1};
}

// Seconds for one run of `bin` with `command` on drive C:; < 0 when the run
// failed or did not print "done".
double run_once(const std::string& bin, const tessera_testing::TempDir& c,
                const std::string& command, bool expect_done) {
  std::string drive = "C=" + c.path();
  std::vector<std::string> args = {bin, "--drive", drive, "/C", command};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out = c / "out.txt";
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ) == 0)
    waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&io);
  std::string got = c.read("out.txt");
  if (status != 0 || (expect_done && got.find("done") == std::string::npos)) {
    std::fprintf(stderr, "%s /C %s: status %d, output: %.200s\n", bin.c_str(), command.c_str(),
                 status, got.c_str());
    return -1;
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> bins;
  for (int i = 1; i < argc; ++i) bins.push_back(argv[i]);
  if (bins.empty()) bins.push_back(TESSERA_BIN);

  tessera_testing::TempDir c;
  // The start-up log goes to the run's own state directory.
  setenv("XDG_STATE_HOME", (c / "state").c_str(), 1);

  // Start-up alone, for reference.
  std::vector<std::vector<double>> startup(bins.size());
  for (int r = 0; r < kRounds; ++r)
    for (size_t b = 0; b < bins.size(); ++b) {
      double s = run_once(bins[b], c, "rem", false);
      if (s < 0) return 1;
      startup[b].push_back(s);
    }

  Workload loads[] = {plain(30000), goto_loop(1000, 10)};
  std::vector<std::vector<double>> rate(std::size(loads), std::vector<double>(bins.size()));
  for (size_t w = 0; w < std::size(loads); ++w) {
    c.write("RUN.BAT", loads[w].file);
    std::vector<std::vector<double>> secs(bins.size());
    for (int r = 0; r < kRounds; ++r)
      for (size_t b = 0; b < bins.size(); ++b) {
        double s = run_once(bins[b], c, "RUN" + loads[w].args, true);
        if (s < 0) return 1;
        secs[b].push_back(s);
      }
    for (size_t b = 0; b < bins.size(); ++b) rate[w][b] = loads[w].lines / median(secs[b]);
  }

  std::printf("median of %d runs; lines/s over the whole run, start-up included\n", kRounds);
  for (size_t b = 0; b < bins.size(); ++b) {
    std::printf("%s\n  start-up %.2f ms", bins[b].c_str(), median(startup[b]) * 1000);
    for (size_t w = 0; w < std::size(loads); ++w) {
      std::printf(", %s %.0f lines/s", loads[w].name, rate[w][b]);
      if (b > 0) std::printf(" (%.2fx)", rate[w][b] / rate[w][0]);
    }
    std::printf("\n");
  }
  return 0;
}
