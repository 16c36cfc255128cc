// Figures for the DPMI host's translation: a 10 MB file read 16 times over in
// 4 KiB blocks through INT 21h 3Fh by a 32-bit client (each read a 0300h
// round trip into a DOS buffer) beside the same reads from a real-mode program, through the
// tessera binary, best of five runs each less an empty run's start-up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kMiB = 10, kPasses = 16, kBlock = 4096, kRuns = 5;

double seconds(const tessera_testing::TempDir& c, const std::string& command) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    tessera_testing::TesseraRun r =
        tessera_testing::run_tessera({"--cpu", "386", "--drive", "C=" + c.path(), "/C", command}, "", "", 600000);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (r.status != 0 || r.timed_out) std::fprintf(stderr, "%s: status %d %s\n", command.c_str(), r.status, r.out.c_str());
  }
  return best;
}

}  // namespace

int main() {
  tessera_testing::TempDir c;
  c.write("DPMIREAD.COM", tessera_testing::dosprog("DPMIREAD.COM"));
  c.write("BIG.DAT", std::string(size_t(kMiB) << 20, 'x'));
  const double base = seconds(c, "rem");
  const double real = seconds(c, "dpmiread") - base, client = seconds(c, "dpmiread P") - base;
  const double calls = (double(kMiB << 20) / kBlock + 3) * kPasses, mb = kMiB * kPasses;
  std::printf("%d x %d MB in 4 KiB reads, real mode:         %.3f s, %5.0f MB/s, %5.2f us per DOS call\n", kPasses,
              kMiB, real, mb / real, real / calls * 1e6);
  std::printf("%d x %d MB in 4 KiB reads, DPMI client 0300h: %.3f s, %5.0f MB/s, %5.2f us per DOS call (%.2f us more)\n",
              kPasses, kMiB, client, mb / client, client / calls * 1e6, (client - real) / calls * 1e6);
  return 0;
}
