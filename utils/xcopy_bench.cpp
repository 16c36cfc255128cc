// Throughput of XCOPY over a tree of 1,000 files beside the host's cp -r of
// the same tree, in the same run; the best of three runs counts, and the
// time of a tessera run that does nothing is taken off XCOPY's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "testing/run_tessera.h"

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

namespace {

// 20 directories of 50 files, 1 to 16 KB each; returns the bytes written.
size_t make_tree(const TempDir& c) {
  std::mt19937 rng(7);
  size_t bytes = 0;
  for (int d = 0; d < 20; ++d)
    for (int f = 0; f < 50; ++f) {
      size_t n = 1024 + rng() % (15 * 1024);
      std::string data(n, char('a' + f % 26));
      c.write("SRC/D" + std::to_string(d) + "/F" + std::to_string(f) + ".DAT", data);
      bytes += n;
    }
  return bytes;
}

template <typename F>
double best_of_three(const TempDir& c, F run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove_all(c / "DST");
    auto t0 = std::chrono::steady_clock::now();
    run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  TempDir c;
  size_t bytes = make_tree(c);
  double mb = double(bytes) / (1024.0 * 1024.0);
  double idle = best_of_three(c, [&] { run_tessera({"--drive", "C=" + c.path(), "/C", "rem"}); });
  double xcopy = best_of_three(c, [&] {
    auto r = run_tessera({"--drive", "C=" + c.path(), "/C", "xcopy src dst /s /y > nul"}, "", "",
                         600000);
    if (r.timed_out) std::printf("  (xcopy timed out)\n");
  }) - idle;
  std::string cp = "cp -r " + (c / "SRC") + " " + (c / "DST");
  double host = best_of_three(c, [&] {
    if (std::system(cp.c_str()) != 0) std::printf("  (cp failed)\n");
  });
  std::printf("tree: 1000 files, %.2f MB; start-up of a run %.3f s (taken off)\n", mb, idle);
  std::printf("xcopy src dst /s /y  %8.3f s %8.2f MB/s\n", xcopy, mb / xcopy);
  std::printf("cp -r src dst        %8.3f s %8.2f MB/s\n", host, mb / host);
  return 0;
}
