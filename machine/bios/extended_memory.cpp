#include "machine/bios/extended_memory.h"

#include <algorithm>

namespace machine::extended_memory {

namespace {

constexpr uint8_t kMoveFailed = 0x02;  // the move raised an exception (a limit or an address)

void done(Regs& r, uint8_t ah, bool fail) {
  r.set_ah(ah);
  r.set_flag(CF, fail);
}

// A descriptor of the block-move table: limit, 24-bit base, and the base's
// high byte at +7 as a 386 BIOS reads it (a 286 program leaves it 0).
struct Descriptor {
  uint32_t limit, base;
};
Descriptor descriptor(const Memory& mem, uint16_t seg, uint16_t off) {
  Descriptor d;
  d.limit = mem.rw(seg, off);
  d.base = mem.rb(seg, uint16_t(off + 2)) | mem.rb(seg, uint16_t(off + 3)) << 8 |
           mem.rb(seg, uint16_t(off + 4)) << 16 | uint32_t(mem.rb(seg, uint16_t(off + 7))) << 24;
  return d;
}

// 87h: CX words from the descriptor at ES:SI+10h to the one at +18h.
void block_move(Regs& r, Memory& mem) {
  if (r.cx > 0x8000) return done(r, kMoveFailed, true);
  const uint32_t bytes = uint32_t(r.cx) * 2;
  const Descriptor from = descriptor(mem, r.es, uint16_t(r.si + 0x10));
  const Descriptor to = descriptor(mem, r.es, uint16_t(r.si + 0x18));
  if (bytes && (bytes - 1 > from.limit || bytes - 1 > to.limit)) return done(r, kMoveFailed, true);
  if (!mem.copy(to.base, from.base, bytes)) return done(r, kMoveFailed, true);
  done(r, 0, false);
}

}  // namespace

bool service(Regs& r, Memory& mem, A20Gate& a20) {
  const uint32_t kb = extended_kb(mem);
  switch (r.ah()) {
    case 0x87:
      block_move(r, mem);
      return true;
    case 0x88:
      r.ax = uint16_t(std::min<uint32_t>(kb, 0xFFFF));
      r.set_flag(CF, false);
      return true;
    case 0x24:
      switch (r.al()) {
        case 0x00:
        case 0x01:
          a20.set(r.al() == 0x01);
          done(r, 0, false);
          return true;
        case 0x02:
          r.set_al(a20.on());
          done(r, 0, false);
          return true;
        case 0x03:
          r.bx = 0x0003;  // through the keyboard controller and port 92h
          done(r, 0, false);
          return true;
        default:
          done(r, 0x86, true);
          return true;
      }
    case 0xE8:
      if (r.al() != 0x01) return false;
      // Up to 16 MiB in KB (at most 15 MiB), above it in 64 KiB blocks.
      r.ax = r.cx = uint16_t(std::min<uint32_t>(kb, 0x3C00));
      r.bx = r.dx = uint16_t(kb > 0x3C00 ? (kb - 0x3C00) / 64 : 0);
      r.set_flag(CF, false);
      return true;
    default:
      return false;
  }
}

}  // namespace machine::extended_memory
