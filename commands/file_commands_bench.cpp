// DIR of large directories and COPY /B of a large file through the real
// shell, each beside the host tool doing the same work in the same run.
// Prints entries per second for DIR and ls -l, and MB/s for COPY /B and cp.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/best_time.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::best_time;
using tessera_testing::TempDir;

std::string tessera(const TempDir& c, const TempDir& d, const std::string& command) {
  return std::string(TESSERA_BIN) + " --drive C=" + c.path() + " --drive D=" + d.path() +
         " /C \"" + command + "\" > /dev/null";
}

void make_files(const TempDir& d, int n) {
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "/F%07d.TXT", i);
    int fd = open((d.path() + name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
      if (write(fd, "x", 1) != 1) std::perror("write");
      close(fd);
    }
  }
}

void bench_dir(const TempDir& c, double startup, int n) {
  TempDir d;
  make_files(d, n);
  double ls = best_time("ls -l " + d.path() + " > /dev/null");
  double dir = best_time(tessera(c, d, "dir d:\\ > nul")) - startup;
  std::printf("DIR of %6d files: %9.0f entries/s (%5.2f us/entry)   ls -l: %9.0f entries/s\n",
              n, n / dir, dir * 1e6 / n, n / ls);
}

void bench_copy(const TempDir& c, double startup) {
  constexpr long kBytes = 100L * 1000 * 1000;
  TempDir d;
  {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + (i >> 9));
    FILE* f = std::fopen((d.path() + "/BIG.BIN").c_str(), "wb");
    for (long done = 0; done < kBytes; done += long(block.size()))
      std::fwrite(block.data(), 1, std::min<long>(kBytes - done, long(block.size())), f);
    std::fclose(f);
  }
  double cp = best_time("cp " + d.path() + "/BIG.BIN " + d.path() + "/CP.OUT");
  // dd copies with read and write, as the shell must; cp lets the host
  // kernel copy in place (copy_file_range), one memory copy instead of two.
  double dd = best_time("dd status=none bs=32k if=" + d.path() + "/BIG.BIN of=" + d.path() +
                        "/DD.OUT");
  double copy = best_time(tessera(c, d, "copy /y /b d:\\big.bin d:\\out.bin")) - startup;
  if (std::system(("cmp -s " + d.path() + "/BIG.BIN " + d.path() + "/OUT.BIN").c_str()) != 0)
    std::printf("COPY /B: the copy differs from the source!\n");
  std::printf("COPY /B of 100 MB: %5.0f MB/s (%.3f s)   cp: %5.0f MB/s (%.3f s)   ratio %.2f\n",
              kBytes / 1e6 / copy, copy, kBytes / 1e6 / cp, cp, cp / copy);
  std::printf("                   dd bs=32k: %5.0f MB/s (%.3f s)   ratio %.2f\n", kBytes / 1e6 / dd,
              dd, dd / copy);
}

}  // namespace

int main() {
  TempDir c;
  TempDir empty;
  double startup = best_time(tessera(c, empty, "rem"), 5);
  std::printf("shell start and end: %.1f ms (subtracted below)\n", startup * 1e3);
  bench_dir(c, startup, 10000);
  bench_dir(c, startup, 100000);
  bench_copy(c, startup);
  return 0;
}
