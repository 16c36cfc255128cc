// DIR of 100,000 host entries through the real shell: plain 8.3 names, and
// a directory where half the names are long and need an alias. Prints
// entries per second for each; an optional argument names another tessera
// binary to measure (an older build, for comparison).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/best_time.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::best_time;
using tessera_testing::TempDir;

std::string binary = TESSERA_BIN;
std::string log_option = " --log none";  // dropped for a build that lacks it

std::string tessera(const TempDir& c, const TempDir& d, const std::string& command) {
  return binary + log_option + " --drive C=" + c.path() + " --drive D=" + d.path() + " /C \"" +
         command + "\" > /dev/null";
}

void touch(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
}

void bench(const TempDir& c, double startup, const char* what, int n, bool half_long) {
  TempDir d;
  char name[48];
  for (int i = 0; i < n; ++i) {
    if (half_long && i % 2) std::snprintf(name, sizeof name, "/Long file name %07d.text", i);
    else std::snprintf(name, sizeof name, "/F%07d.TXT", i);
    touch(d.path() + name);
  }
  double dir = best_time(tessera(c, d, "dir d:\\ > nul")) - startup;
  std::printf("DIR of %d entries, %-22s %9.0f entries/s (%5.2f us/entry)\n", n, what, n / dir,
              dir * 1e6 / n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) binary = argv[1];
  TempDir c, empty;
  // An older build without --log writes its log on C:, harmless here.
  if (std::system((binary + log_option + " /C rem > /dev/null 2>&1").c_str()) != 0) log_option = "";
  double startup = best_time(tessera(c, empty, "rem"));
  bench(c, startup, "plain names:", 100000, false);
  bench(c, startup, "half needing an alias:", 100000, true);
  return 0;
}
