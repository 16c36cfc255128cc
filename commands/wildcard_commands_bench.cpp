// DEL, REN and COPY with wildcards over directories of growing size, through
// the real shell, beside the host's find -delete in the same run. Each run
// starts on freshly made files, as a user's script would. Prints the time per
// file and the ratios between sizes: work that grows with the directory per
// file shows as a ratio well above the ratio of the sizes. An argument names
// another tessera binary to measure (an older build, say).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "testing/temp_dir.h"

namespace {

using tessera_testing::TempDir;

std::string shell_bin = TESSERA_BIN;

void make_files(const std::string& dir, int n) {
  char name[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "/F%07d.TXT", i);
    int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || write(fd, "x", 1) != 1) std::perror(name);
    if (fd >= 0) close(fd);
  }
}

int count_files(const std::string& dir, const std::string& ext) {
  std::string cmd = "ls " + dir + " | grep -c '\\." + ext + "$'";
  FILE* p = popen(cmd.c_str(), "r");
  int n = 0;
  if (p && std::fscanf(p, "%d", &n) != 1) n = -1;
  if (p) pclose(p);
  return n;
}

// Best wall time of `runs` runs of command over a fresh directory of n files.
double best_time(int n, const std::function<std::string(const std::string&)>& command,
                 const char* check_ext, int want, int runs = 3) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    TempDir d;
    make_files(d.path(), n);
    std::string cmd = command(d.path());
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
    int got = count_files(d.path(), check_ext);
    if (got != want) std::printf("  wrong result: %d .%s files, not %d\n", got, check_ext, want);
  }
  return best;
}

std::function<std::string(const std::string&)> tessera(const std::string& command) {
  return [command](const std::string& dir) {
    return shell_bin + " --drive C=" + dir + " --drive D=" TESSERA_DOSPROG_DIR +
           " /C \"" + command + "\" > /dev/null";
  };
}

struct Figures {
  double small, large;
};

// The command over `small` and `large` files, less the shell's start.
Figures scale(const char* what, const std::string& command, int small, int large, double startup,
              const char* ext, bool keeps_sources) {
  Figures f;
  f.small = best_time(small, tessera(command), ext, keeps_sources ? small : 0) - startup;
  f.large = best_time(large, tessera(command), ext, keeps_sources ? large : 0) - startup;
  std::printf("%-22s %6d files %7.3f s (%5.1f us/file)   %6d files %7.3f s (%5.1f us/file)"
              "   ratio %.2f for %.0fx the files\n",
              what, small, f.small, f.small * 1e6 / small, large, f.large, f.large * 1e6 / large,
              f.large / f.small, double(large) / small);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) shell_bin = argv[1];
  double startup = 1e9;
  for (int i = 0; i < 5; ++i) {
    TempDir empty;
    startup = std::min(startup, best_time(0, tessera("rem"), "TXT", 0, 1));
  }
  std::printf("shell start and end: %.1f ms (subtracted below)\n", startup * 1e3);
  scale("DEL *.TXT", "del *.txt", 2000, 8000, startup, "TXT", false);
  scale("REN *.TXT *.DOC (FCB)", "d:\\renfcb *.txt *.doc", 2000, 8000, startup, "DOC", true);
  scale("COPY *.TXT *.BAK", "copy *.txt *.bak", 2000, 8000, startup, "BAK", true);

  constexpr int kMany = 30000;
  double del = best_time(kMany, tessera("del *.txt"), "TXT", 0);
  double rm = best_time(kMany, [](const std::string& dir) { return "find " + dir + " -type f -delete"; },
                        "TXT", 0);
  std::printf("DEL *.TXT over %d files: %.3f s   find -type f -delete: %.3f s   ratio %.2f\n", kMany,
              del, rm, del / rm);
  return 0;
}
