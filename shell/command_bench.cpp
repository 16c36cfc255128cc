// Throughput of the command loop: typed sessions run through the tessera
// binary, each line expanded, split, redirected and dispatched. Prints lines
// per second for each workload.
#include <chrono>
#include <cstdio>
#include <string>

#include "rtl/stdio.h"
#include "testing/run_tessera.h"

namespace {

using Clock = std::chrono::steady_clock;

// Feeds count copies of one line, each ended by a newline, to a single /K session on a fresh
// temporary drive. The clock covers the whole run, including the start and end of the binary, so a
// small count makes each line look slower. A nonzero exit status only adds a note; the rate is
// still printed.
void workload(const char* name, const std::string& line, int count) {
  tessera_testing::TempDir c;
  std::string input;
  for (int i = 0; i < count; ++i) input += line + "\n";
  auto start = Clock::now();
  auto r = tessera_testing::run_tessera({"--drive", "C=" + c.path(), "/K", "echo off"}, input,
                                        "", 120000);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-40s %6d lines  %8.3f s  %10.0f lines/s%s\n", name, count, s, count / s,
              r.status == 0 ? "" : "  (failed)");
}

void formatting() {
  char buf[128];
  const int n = 1000000;
  auto start = Clock::now();
  // Even the last pass, i = 999999, formats to 41 characters plus the terminator, so buf cuts
  // nothing short.
  for (int i = 0; i < n; ++i)
    rtl::snprintf(buf, sizeof buf, "%-10s%6u %02d-%02d-%d %13lu", "name", unsigned(i), i % 12,
                  i % 31, 1999, static_cast<unsigned long>(i) * 977);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-40s %6d calls  %8.3f s  %10.0f calls/s\n", "rtl::snprintf, six conversions", n,
              s, n / s);
}

}  // namespace

int main() {
  workload("echo to NUL (redirection)", "echo some text > nul", 20000);
  workload("% expansion (rem)", "rem %path% %? 50%% %undefined% text", 20000);
  workload("unknown command (program search)", "nosuchprogram arg", 5000);
  workload("two-stage pipe through a temporary file", "echo 1-1-1999 | date > nul", 2000);
  formatting();
  return 0;
}
