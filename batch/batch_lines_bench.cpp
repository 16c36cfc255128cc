// Batch lines per second through the tessera binary, for one or more
// binaries side by side (default: the one built beside this program).
//   plain: 30,000 lines of SET, IF and ECHO to NUL, read one by one
//   goto:  ten passes of a GOTO loop over a 1,000-line file: every pass runs
//          the file from the top down to the GOTO back at its bottom
// Each binary runs each workload kRounds times, the binaries taking turns (in
// the reverse order every other round) so that a change in the machine's load
// hits them alike; the median counts.
// Lines per second are taken over the whole run, start-up included; the
// start-up time (`/C rem`) is printed beside them.
//   bench_batch_lines [TESSERA...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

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

struct Times {
  double wall = -1, cpu = -1;  // seconds; < 0 when the run failed
};

// One run of `bin` with `command` on drive C:; failed when it did not end
// well or did not print "done".
Times run_once(const std::string& bin, const tessera_testing::TempDir& c,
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
  rusage use{};
  if (posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ) == 0)
    wait4(pid, &status, 0, &use);
  Times t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
          double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  posix_spawn_file_actions_destroy(&io);
  std::string got = c.read("out.txt");
  if (status != 0 || (expect_done && got.find("done") == std::string::npos)) {
    std::fprintf(stderr, "%s /C %s: status %d, output: %.200s\n", bin.c_str(), command.c_str(),
                 status, got.c_str());
    return Times{};
  }
  return t;
}

// The binary that runs k-th in round r: every other round the order is
// reversed, so that none always runs right after another.
size_t turn(int r, size_t k, size_t n) { return r % 2 ? n - 1 - k : k; }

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
    for (size_t k = 0; k < bins.size(); ++k) {
      size_t b = turn(r, k, bins.size());
      Times t = run_once(bins[b], c, "rem", false);
      if (t.wall < 0) return 1;
      startup[b].push_back(t.wall);
    }

  Workload loads[] = {plain(30000), goto_loop(1000, 10)};
  const size_t n = std::size(loads);
  // Lines per second of wall-clock and of processor time, per workload and binary.
  std::vector<std::vector<double>> wall(n, std::vector<double>(bins.size()));
  std::vector<std::vector<double>> cpu = wall;
  for (size_t w = 0; w < n; ++w) {
    c.write("RUN.BAT", loads[w].file);
    std::vector<std::vector<double>> walls(bins.size()), cpus(bins.size());
    for (int r = 0; r < kRounds; ++r)
      for (size_t k = 0; k < bins.size(); ++k) {
        size_t b = turn(r, k, bins.size());
        Times t = run_once(bins[b], c, "RUN" + loads[w].args, true);
        if (t.wall < 0) return 1;
        walls[b].push_back(t.wall);
        cpus[b].push_back(t.cpu);
      }
    for (size_t b = 0; b < bins.size(); ++b) {
      wall[w][b] = loads[w].lines / median(walls[b]);
      cpu[w][b] = loads[w].lines / median(cpus[b]);
    }
  }

  std::printf("median of %d runs; lines/s over the whole run, start-up included "
              "(wall clock, and processor time user+system)\n", kRounds);
  for (size_t b = 0; b < bins.size(); ++b) {
    std::printf("%s\n  start-up %.2f ms\n", bins[b].c_str(), median(startup[b]) * 1000);
    for (size_t w = 0; w < n; ++w) {
      std::printf("  %-5s %8.0f lines/s", loads[w].name, wall[w][b]);
      if (b > 0) std::printf(" (%.2fx)", wall[w][b] / wall[w][0]);
      std::printf(", %8.0f lines/cpu-s", cpu[w][b]);
      if (b > 0) std::printf(" (%.2fx)", cpu[w][b] / cpu[w][0]);
      std::printf("\n");
    }
  }
  return 0;
}
