// Random XMS and EMS calls with random registers and structures (handles,
// offsets, lengths past the end of memory, odd and overlapping moves, map
// lists, jump and call structures). XMS calls go as a program makes them:
// a far call of the entry that 4310h names, from code in memory, on a 386
// with random upper register halves. Nothing may crash or hang, and no KB
// of extended memory may get lost or be handed out twice: free memory plus
// what every XMS block and EMS handle holds stays what the machine has.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/ems/ems_driver.h"
#include "machine/kernel/devices.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "machine/xms/xms_driver.h"

using namespace machine;

namespace {

constexpr uint16_t kPsp = 0x1000, kSeg = 0x2000;
constexpr uint16_t kCaller = 0xF000;  // the calling code at kSeg:kCaller, its stack below
// What the calls need intact: the vectors, the ROM (the entry, the native
// stubs) and the caller's page. Random moves into conventional memory may
// overwrite them, as a program's own may; the world is put back before
// each call, and a move that would hit them while the call runs goes to
// the control function directly.
struct Range {
  uint32_t at, n;
};
constexpr Range kKept[] = {{0, 0x400}, {0xF0000, 0x10000}, {kSeg * 16u + 0xE000, 0x2000}};

struct World {
  std::unique_ptr<Machine> m;
  uint32_t total_kb = 0;
  std::vector<uint8_t> kept[std::size(kKept)];

  World() {
    MachineConfig config;
    config.extended_mb = 3;  // small, so that requests run past its end
    config.cpu = Model::i80386;
    m = std::make_unique<Machine>(config);
    m->kernel().set_current_psp(kPsp);
    Regs first{.ax = 0x0800};
    m->xms()->call(first);  // the first call hooks INT 15h: the world to keep is the one after it
    for (size_t i = 0; i < std::size(kKept); ++i)
      kept[i].assign(m->mem().data() + kKept[i].at, m->mem().data() + kKept[i].at + kKept[i].n);
    total_kb = held_kb();
    if (xms(Regs{.ax = 0x0000}).ax != 0x0300) {
      fprintf(stderr, "the XMS entry does not answer\n");
      abort();
    }
  }

  void repair() {
    for (size_t i = 0; i < std::size(kKept); ++i)
      if (std::memcmp(m->mem().data() + kKept[i].at, kept[i].data(), kKept[i].n))
        std::memcpy(m->mem().data() + kKept[i].at, kept[i].data(), kKept[i].n);
  }

  Regs ems(Regs r) {
    repair();
    m->interrupt(0x67, r);
    return r;
  }

  // MOV EBX/ECX/EDX with the upper halves given, CALL FAR the entry, IRET.
  Regs xms(Regs r, uint16_t bx_hi = 0, uint16_t cx_hi = 0, uint16_t dx_hi = 0) {
    repair();
    if (hits_kept(r)) {
      m->xms()->call(r);
      return r;
    }
    uint8_t code[] = {0x66, 0xBB, 0, 0, 0, 0, 0x66, 0xB9, 0, 0, 0, 0, 0x66, 0xBA, 0, 0, 0, 0, 0x9A, 0, 0, 0, 0, 0xCF};
    auto put = [&](int at, uint16_t low, uint16_t high) {
      const uint16_t words[] = {low, high};
      std::memcpy(code + at, words, 4);
    };
    put(2, r.bx, bx_hi);
    put(8, r.cx, cx_hi);
    put(14, r.dx, dx_hi);
    put(19, XmsDriver::kEntry.off, XmsDriver::kEntry.seg);
    m->mem().write(kSeg, kCaller, code, sizeof code);
    r.ss = kSeg;
    r.sp = kCaller;
    m->run_far({kSeg, kCaller}, r);
    return r;
  }

  // An XMS move whose conventional destination overlaps what the call runs on.
  bool hits_kept(const Regs& r) {
    Memory& mem = m->mem();
    auto word = [&](int at) { return mem.rw(r.ds, uint16_t(r.si + at)); };
    if (r.ah() != 0x0B || word(10) != 0) return false;
    const uint32_t to = word(14) * 16u + word(12), n = word(0) | uint32_t(word(2)) << 16;
    return std::any_of(std::begin(kKept), std::end(kKept),
                       [&](const Range& k) { return to < k.at + k.n && uint64_t(to) + n > k.at; });
  }

  // Free extended memory plus what the blocks and handles hold.
  uint32_t held_kb() {
    uint32_t kb = xms(Regs{.ax = 0x0800}).dx;
    for (uint16_t h = 1; h <= XmsDriver::kHandles; ++h) {
      Regs r = xms(Regs{.ax = 0x0E00, .dx = h});
      if (r.ax == 1) kb += r.dx;
    }
    Regs r = ems(Regs{.ax = 0x4D00, .di = 0x8000, .es = kSeg});
    for (uint16_t i = 0; i < r.bx; ++i) kb += m->mem().rw(kSeg, uint16_t(0x8000 + i * 4 + 2)) * 16u;
    return kb;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  Memory& mem = w.m->mem();
  size_t pos = 0;
  auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
  auto word = [&]() { return uint16_t(next() | next() << 8); };
  while (pos < size) {
    const uint8_t pick = next();
    Regs r;
    r.bx = next() % 8 ? next() % 40 : word();
    r.cx = next() % 8 ? next() % 8 : word();
    r.dx = next() % 4 ? next() % 8 : word();
    r.ds = r.es = kSeg;
    r.si = word() & 0x7FF;
    r.di = uint16_t(0x800 + (word() & 0x7FF));
    if (next() % 8 == 0) r.ds = r.es = word(), r.si = word(), r.di = word();  // anywhere, wrapping
    // The structure at DS:SI: random bytes, small handles and pages mostly.
    for (int i = 0; i < 24; ++i) {
      const uint8_t b = next();
      mem.wb(r.ds, uint16_t(r.si + i), i % 2 && b > 0x40 ? uint8_t(b & 3) : b);
    }
    if (pick & 1) {
      r.ax = uint16_t((0x40 + next() % 0x1F) << 8 | next() % 4);
      if ((r.ah() == 0x55 || r.ah() == 0x56) && r.al() < 2) {
        // The driver alone: the jump goes nowhere. A call's target returns
        // at once, through the code that puts the old map back.
        r.ss = kSeg;
        r.sp = 0xFF00;
        const uint8_t fn = r.ah();
        w.repair();
        w.m->ems()->service(r);
        if (fn == 0x56 && r.ah() == 0) {
          Regs back = r;
          w.m->run_far({kEmmDeviceSeg, EmsDriver::kCallReturnOff}, back);
        }
      } else {
        w.ems(r);
      }
    } else {
      static constexpr uint8_t kFns[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                         0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x88, 0x89, 0x8E, 0x8F, 0xFF};
      r.ax = uint16_t(kFns[next() % std::size(kFns)] << 8);
      // Upper halves: mostly none, else small (a few MB) or anything.
      auto high = [&] { return uint16_t(next() % 4 ? 0 : next() % 2 ? next() % 64 : word()); };
      const uint16_t bx_hi = high(), cx_hi = high(), dx_hi = high();
      w.xms(r, bx_hi, cx_hi, dx_hi);
    }
    if (getenv("FUZZ_TRACE") && w.held_kb() != w.total_kb) {
      fprintf(stderr, "after AX=%04X BX=%04X CX=%04X DX=%04X: %u\n", r.ax, r.bx, r.cx, r.dx, w.held_kb());
      abort();
    }
  }
  if (w.held_kb() != w.total_kb) {
    fprintf(stderr, "extended memory lost or handed out twice: %u KB of %u\n", w.held_kb(), w.total_kb);
    abort();
  }
  return 0;
}
