// Wall-clock timing for benchmarks: of a few runs, the best is the one the
// rest of the machine disturbed least.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessera_testing {

// The best time of `runs` calls of `run`, in seconds.
template <typename F>
double best_seconds(int runs, F&& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// The best time of a host shell command; a failed run is said on stderr.
inline double best_time(const std::string& command, int runs = 5) {
  return best_seconds(runs, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  });
}

}  // namespace tessera_testing
