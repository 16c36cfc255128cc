// Program execution figures through the tessera binary: the run time of a
// CPU-bound program (SPIN.COM, 200 million instructions) and the cost of
// starting a trivial program (RET.COM) 1,000 times from a batch file, beside
// a batch file of as many REM lines.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::dosprog;

double seconds(const tessera_testing::TempDir& c, const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  tessera_testing::TesseraRun r =
      tessera_testing::run_tessera({"--drive", "C=" + c.path(), "/C", command}, "", "", 600000);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.status != 0 || r.timed_out) std::fprintf(stderr, "%s: status %d\n", command.c_str(), r.status);
  return s;
}

}  // namespace

int main() {
  constexpr int kRuns = 1000;
  tessera_testing::TempDir c;
  c.write("SPIN.COM", dosprog("SPIN.COM"));
  c.write("RET.COM", dosprog("RET.COM"));
  std::string runs = "@echo off\r\n", rems = "@echo off\r\n";
  for (int i = 0; i < kRuns; ++i) {
    runs += "ret\r\n";
    rems += "rem\r\n";
  }
  c.write("RUNS.BAT", runs);
  c.write("REMS.BAT", rems);

  double base = seconds(c, "rem");
  double spin = seconds(c, "spin") - base;
  std::printf("SPIN.COM, 200 million instructions: %.2f s, %.0f million instructions per second\n",
              spin, 200 / spin);
  double with_runs = seconds(c, "runs"), with_rems = seconds(c, "rems");
  double per_run = (with_runs - with_rems) / kRuns;
  std::printf("RET.COM %d times from a batch file: %.3f s (%d REM lines: %.3f s); "
              "%.1f us per program start, %.0f starts per second\n",
              kRuns, with_runs, kRuns, with_rems, per_run * 1e6, 1 / per_run);
  return 0;
}
