// Throughput of FIND and SORT on our CPU: each runs through the tessera
// binary over a generated text file; the time of a run that does nothing
// is taken off, and the best of three runs counts.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "testing/best_time.h"
#include "testing/run_tessera.h"

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

namespace {

// Lines of six words and a number, about 50 bytes each, CR LF ends.
std::string text_of_size(size_t bytes) {
  static const char* words[] = {"alpha", "beta", "gamma", "delta", "omega", "kappa", "zeta", "theta"};
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < bytes) {
    std::string line;
    for (int i = 0; i < 6; ++i) line += std::string(words[rng() % 8]) + " ";
    line += std::to_string(rng() % 100000) + "\r\n";
    s += line;
  }
  s.resize(bytes - bytes % 2);
  s.replace(s.size() - 2, 2, "\r\n");
  return s;
}

// The best time of three runs; `screen` gets what the last one showed.
double best_seconds(const TempDir& c, const std::string& command, std::string* screen = nullptr) {
  return tessera_testing::best_seconds(3, [&] {
    auto r = run_tessera({"--drive", "C=" + c.path(), "/C", command}, "", "", 600000);
    if (r.timed_out) std::printf("  (%s: timed out)\n", command.c_str());
    if (screen) *screen = r.out;
  });
}

void report(const TempDir& c, size_t bytes, const std::string& command, double idle) {
  std::string screen;
  double s = best_seconds(c, command, &screen) - idle;
  double mb = double(bytes) / (1024.0 * 1024.0);
  std::printf("%-38s %7.0f KB %8.3f s ", command.c_str(), double(bytes) / 1024.0, s);
  size_t refused = screen.find("Input too large");
  if (refused != std::string::npos)
    std::printf("refused: %s", screen.substr(refused, screen.find('\r', refused) - refused).c_str());
  else
    std::printf("%8.2f MB/s", s > 0 ? mb / s : 0.0);
  std::printf("\n");
}

}  // namespace

int main() {
  TempDir c;
  const size_t kFindBytes = 1 << 20;
  const size_t kSortBytes = 256 << 10;  // SORT holds its input in memory: a few hundred KB
  c.write("BIG.TXT", text_of_size(kFindBytes));
  c.write("SORTIN.TXT", text_of_size(kSortBytes));
  double idle = best_seconds(c, "rem");
  std::printf("start-up and shutdown of a run: %.3f s (taken off below)\n", idle);
  report(c, kFindBytes, "find \"omega alpha\" big.txt > nul", idle);
  report(c, kFindBytes, "find /i \"OMEGA ALPHA\" big.txt > nul", idle);
  report(c, kFindBytes, "find /c /v \"\" big.txt > nul", idle);
  report(c, kFindBytes, "type big.txt | find \"zeta 7\" > nul", idle);
  report(c, kSortBytes, "sort sortin.txt > nul", idle);
  report(c, kSortBytes, "sort /r /+7 sortin.txt > nul", idle);
  report(c, kFindBytes, "sort big.txt > nul", idle);
  return 0;
}
