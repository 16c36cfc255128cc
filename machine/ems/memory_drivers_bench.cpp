// Figures for the memory drivers: XMS block moves (conventional memory to a
// block, block to block) in MB/s, and EMS maps of a page into the frame in
// maps/s beside a plain copy of a 16 KiB page, as programs make the calls.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "machine/ems/ems_driver.h"
#include "machine/machine.h"
#include "machine/xms/xms_driver.h"

namespace {

using machine::Machine;
using machine::FarPtr;
using machine::Regs;

constexpr uint16_t kSeg = 0x2000;

double seconds(long n, const std::function<void(long)>& body) {
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) body(i);
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return d.count();
}

// The control function alone, or (through_entry) as a program calls it: a
// far call of the entry from code in memory, run on the CPU.
bool through_entry = false;

Regs xms(Machine& m, Regs r) {
  if (!through_entry) {
    m.xms()->call(r);
    return r;
  }
  constexpr uint16_t kCaller = 0xF000;
  const FarPtr e = machine::XmsDriver::kEntry;
  const uint8_t code[] = {0x9A, uint8_t(e.off), uint8_t(e.off >> 8), uint8_t(e.seg), uint8_t(e.seg >> 8), 0xCF};
  m.mem().write(kSeg, kCaller, code, sizeof code);
  r.ss = kSeg;
  r.sp = kCaller;
  m.run_far({kSeg, kCaller}, r);
  return r;
}

Regs ems(Machine& m, Regs r) {
  m.interrupt(0x67, r);
  return r;
}

// An XMS move of `bytes` from (src handle, offset) to (dst handle, offset).
void xms_move(Machine& m, uint32_t bytes, uint16_t sh, uint32_t so, uint16_t dh, uint32_t dof) {
  machine::Memory& mem = m.mem();
  mem.ww(kSeg, 0, uint16_t(bytes));
  mem.ww(kSeg, 2, uint16_t(bytes >> 16));
  mem.ww(kSeg, 4, sh);
  mem.ww(kSeg, 6, uint16_t(so));
  mem.ww(kSeg, 8, uint16_t(so >> 16));
  mem.ww(kSeg, 10, dh);
  mem.ww(kSeg, 12, uint16_t(dof));
  mem.ww(kSeg, 14, uint16_t(dof >> 16));
  Regs r = xms(m, Regs{.ax = 0x0B00, .si = 0, .ds = kSeg});
  if (r.ax != 1) std::printf("move failed: %02X\n", r.bl());
}

}  // namespace

int main() {
  Machine m;
  const uint16_t a = xms(m, Regs{.ax = 0x0900, .dx = 4096}).dx;
  const uint16_t b = xms(m, Regs{.ax = 0x0900, .dx = 4096}).dx;
  const uint32_t conv = uint32_t(0x3000) << 16;  // 3000:0000 as a far pointer

  for (bool entry : {false, true}) {
    through_entry = entry;
    for (uint32_t bytes : {1u << 10, 16u << 10, 60u << 10}) {
      const long n = 20000;
      double t = seconds(n, [&](long i) { xms_move(m, bytes, 0, conv, a, uint32_t(i % 32) * bytes); });
      std::printf("XMS move conventional -> block, %2u KB%s: %8.0f MB/s\n", bytes >> 10,
                  entry ? " (far call of the entry)" : "", n * double(bytes) / t / 1e6);
    }
  }
  through_entry = false;
  {
    const uint32_t bytes = 4u << 20;
    const long n = 200;
    double t = seconds(n, [&](long) { xms_move(m, bytes, a, 0, b, 0); });
    std::printf("XMS move block -> block,     4 MB: %8.0f MB/s\n", n * double(bytes) / t / 1e6);
  }

  const uint16_t h = ems(m, Regs{.ax = 0x4300, .bx = 64}).dx;
  {
    const long n = 1000000;
    double t = seconds(n, [&](long i) { ems(m, Regs{.ax = uint16_t(0x4400 | (i & 3)), .bx = uint16_t(i & 3), .dx = h}); });
    std::printf("EMS map of the page already shown:  %8.0f maps/s\n", n / t);
  }
  {
    const long n = 200000;
    double t = seconds(n, [&](long i) { ems(m, Regs{.ax = uint16_t(0x4400 | (i & 3)), .bx = uint16_t(i & 63), .dx = h}); });
    std::printf("EMS map (44h) of a 16 KB page:     %8.0f maps/s\n", n / t);
  }
  {
    const long n = 200000;
    double t = seconds(n, [&](long i) {
      Regs r{.ax = uint16_t(0x4400 | (i & 3)), .bx = uint16_t(i & 63), .dx = h};
      m.ems()->service(r);
    });
    std::printf("EMS map, the manager alone:         %8.0f maps/s\n", n / t);
  }
  {
    const long n = 200000;
    double t = seconds(n, [&](long i) { m.mem().alias(0xE0000 + uint32_t(i & 3) * 16384, 0x200000 + uint32_t(i & 63) * 16384, 16384); });
    std::printf("the memory map's update alone:      %8.0f maps/s\n", n / t);
  }
  // For scale: copies of a page, from pages the cache holds and from pages
  // spread over 32 MB that it does not.
  uint8_t* ram = m.mem().data();
  for (long spread : {64L, 2048L}) {
    const long n = 200000;
    uint8_t sum = 0;
    double t = seconds(n, [&](long i) {
      std::memcpy(ram + 0xE0000 + (i & 3) * 16384, ram + 0x200000 + (i * 17 % spread) * 16384, 16384);
      sum ^= ram[0xE0000 + (i & 3) * 16384];
    });
    std::printf("a copy of a 16 KB page, %4ld pages: %8.0f copies/s%s\n", spread, n / t, sum == 0xFF ? " " : "");
  }
  return 0;
}
