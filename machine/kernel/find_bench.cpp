// Find first/next over large host directories, beside a plain readdir and
// stat loop over the same directory. Prints entries per second and the ratio.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/temp_dir.h"

using namespace machine;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Counts the entries of one full search of the root of C:. The DTA is set to offset 100h first,
// clear of the pattern at offset 0.
size_t dos_listing(Machine& m) {
  constexpr uint16_t kSeg = 0x2000;
  m.mem().write_asciiz(kSeg, 0, "C:\\*.*");
  Regs r;
  r.ax = 0x1A00;
  r.ds = kSeg;
  r.dx = 0x100;
  m.interrupt(0x21, r);
  size_t n = 0;
  r.ax = 0x4E00;
  // Asks for hidden, system and directory entries too, so no entry is left out for its attributes.
  r.cx = 0x37;
  r.dx = 0;
  // The first call is 4Eh; the body then loads 4Fh, so each later step continues the same search
  // until carry is set.
  for (m.interrupt(0x21, r); !r.carry(); m.interrupt(0x21, r)) {
    ++n;
    r.ax = 0x4F00;
  }
  return n;
}

// Counts "." and ".." as well, so 10000 files give 10002 here but 10000 through DOS, where the
// root has no dot entries.
size_t host_listing(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  size_t n = 0;
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (stat((dir + "/" + e->d_name).c_str(), &st) == 0) ++n;
  }
  closedir(d);
  return n;
}

void run(size_t files) {
  tessera_testing::TempDir tmp;
  std::string dir = tmp.path();
  // Short upper-case names such as F123.DAT fit 8.3, so the DOS side needs no aliases for them.
  for (size_t i = 0; i < files; ++i) std::ofstream(dir + "/F" + std::to_string(i) + ".DAT") << "x";
  Machine m;
  m.kernel().set_current_psp(0x1000);
  m.kernel().fs().setup_std_handles(0x1000);
  MountOptions o;
  o.host_dir = dir;
  m.kernel().fs().mount('C', o, nullptr);

  host_listing(dir);  // warm the host's caches alike for both
  const int rounds = files >= 100000 ? 3 : 10;
  auto t0 = std::chrono::steady_clock::now();
  size_t got = 0;
  for (int i = 0; i < rounds; ++i) got += dos_listing(m);
  double dos_s = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  size_t host = 0;
  for (int i = 0; i < rounds; ++i) host += host_listing(dir);
  double host_s = seconds_since(t0);
  // Each rate uses its own count, which keeps the two extra dot entries from skewing the
  // comparison. A ratio of 2.00 means that DOS takes twice as long per entry.
  double dos_rate = got / dos_s, host_rate = host / host_s;
  printf("%7zu files: find first/next %10.0f entries/s, readdir+stat %10.0f entries/s, ratio %.2f\n",
         files, dos_rate, host_rate, host_rate / dos_rate);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  // A file count given as argument replaces both default sizes.
  if (argc > 1) {
    run(std::stoul(argv[1]));
    return 0;
  }
  run(10000);
  run(100000);
  return 0;
}
