// Reading a batch file the way the shell does: for every line, open the file,
// seek to the stored position, read a buffer, close. Prints lines per second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/temp_dir.h"

using namespace machine;

namespace {

// Offset 0 of the segment holds the file name, so the read buffer starts above it.
constexpr uint16_t kSeg = 0x2000, kBuf = 0x200;

// Sets DS for the caller, so names and buffers are given as offsets in kSeg. The registers come
// back as the interrupt left them.
Regs call(Machine& m, Regs r) {
  r.ds = kSeg;
  m.interrupt(0x21, r);
  return r;
}

}  // namespace

// Times two loads, line reads and then creates, with the setup outside the clock. The first open
// or create that fails ends the run with exit code 1.
int main() {
  tessera_testing::TempDir tmp;
  std::string dir = tmp.path();
  std::filesystem::create_directories(dir + "/batch/deep");
  {
    std::ofstream out(dir + "/batch/deep/test.bat");
    // The longest line has 40 bytes, so a read of 128 holds at least one whole line.
    for (int i = 0; i < 1000; ++i) out << "echo line number " << i << " of the batch file\r\n";
  }
  // Neighbours that make the directory listing 201 names long.
  for (int i = 0; i < 200; ++i) std::ofstream(dir + "/batch/deep/f" + std::to_string(i));
  sleep(1);  // let the directory's time stamp settle so its listing is cached
  Machine m;
  m.kernel().set_current_psp(0x1000);
  m.kernel().fs().setup_std_handles(0x1000);
  MountOptions o;
  o.host_dir = dir;
  m.kernel().fs().mount('C', o, nullptr);
  m.mem().write_asciiz(kSeg, 0, "C:\\BATCH\\DEEP\\TEST.BAT");

  const int kLines = 200000;
  uint32_t pos = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) {
    Regs r = call(m, Regs{.ax = 0x3D00, .dx = 0});
    if (r.carry()) return printf("open failed: %u\n", r.ax), 1;
    uint16_t h = r.ax;
    call(m, Regs{.ax = 0x4200, .bx = h, .cx = uint16_t(pos >> 16), .dx = uint16_t(pos)});
    r = call(m, Regs{.ax = 0x3F00, .bx = h, .cx = 128, .dx = kBuf});
    const uint8_t* buf = m.mem().data() + m.mem().linear(kSeg, kBuf);
    const void* nl = memchr(buf, '\n', r.ax);
    // Moves past the newline to the next line. At the end of the file the read gives nothing, so
    // pos returns to 0; that pass still counts as a line.
    pos = nl && r.ax ? pos + uint32_t(static_cast<const uint8_t*>(nl) - buf + 1) : 0;
    call(m, Regs{.ax = 0x3E00, .bx = h});
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("batch line reads (open, seek, read, close): %.0f lines/s, %.2f us per line\n",
         kLines / s, s * 1e6 / kLines);

  // Creating files one after another in a directory that already holds many.
  std::filesystem::create_directories(dir + "/big");
  for (int i = 0; i < 10000; ++i) std::ofstream(dir + "/big/old" + std::to_string(i));
  sleep(1);
  const int kFiles = 2000;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFiles; ++i) {
    // The names are new in the directory, so each call takes the creating path of open_file.
    m.mem().write_asciiz(kSeg, 0, "C:\\BIG\\N" + std::to_string(i) + ".TXT");
    Regs r = call(m, Regs{.ax = 0x3C00, .cx = 0, .dx = 0});
    if (r.carry()) return printf("create failed: %u\n", r.ax), 1;
    call(m, Regs{.ax = 0x3E00, .bx = r.ax});
  }
  s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("creates in a directory of 10,000 files: %.0f files/s\n", kFiles / s);
  std::filesystem::remove_all(dir);
  return 0;
}
