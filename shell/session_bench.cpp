// Secondary-shell cost through the tessera binary: a batch file that starts
// COMMAND /C REM 1,000 times, beside a batch file of as many REM lines, and
// the difference per secondary shell (start, module state set aside and put
// back, end). Each figure is the fastest of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "testing/best_time.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

double seconds(const tessera_testing::TempDir& c, const std::string& command) {
  return tessera_testing::best_seconds(3, [&] {
    tessera_testing::TesseraRun r =
        tessera_testing::run_tessera({"--drive", "C=" + c.path(), "/C", command}, "", "", 600000);
    if (r.status != 0 || r.timed_out) std::fprintf(stderr, "%s: status %d\n", command.c_str(), r.status);
  });
}

}  // namespace

int main() {
  constexpr int kRuns = 1000;
  tessera_testing::TempDir c;
  std::string shells = "@echo off\r\n", rems = "@echo off\r\n";
  for (int i = 0; i < kRuns; ++i) {
    shells += "command /c rem\r\n";
    rems += "rem\r\n";
  }
  c.write("SHELLS.BAT", shells);
  c.write("REMS.BAT", rems);
  double with_shells = seconds(c, "shells"), with_rems = seconds(c, "rems");
  double per_shell = (with_shells - with_rems) / kRuns;
  std::printf("COMMAND /C REM %d times from a batch file: %.3f s (%d REM lines: %.3f s); "
              "%.1f us per secondary shell\n",
              kRuns, with_shells, kRuns, with_rems, per_shell * 1e6);
  return 0;
}
