// The 32-bit ModR/M forms (67h on the 386): a base register, or a SIB byte
// with a scaled index, and an 8- or 32-bit displacement. In real mode an
// offset beyond FFFFh faults when the operand is accessed (not for LEA).
#include "machine/cpu/core.h"
#include "machine/cpu/segments_internal.h"

namespace machine {

void Core::decode32(uint8_t m) {
  const unsigned mod = m >> 6;
  unsigned base = m & 7;
  uint32_t off = 0;
  uint8_t segment = DS;
  if (base == 4) {  // SIB: scale, index (ESP: none), base
    const uint8_t sib = fetch8();
    const unsigned index = (sib >> 3) & 7;
    base = sib & 7;
    if (index != 4) off = r[index].e << (sib >> 6);
    if (base == 5 && mod == 0) {
      off += fetch32();
      base = 8;
    }
  } else if (base == 5 && mod == 0) {
    off = fetch32();
    base = 8;
  }
  if (base != 8) {
    off += r[base].e;
    if (base == SP || base == BP) segment = SS;
  }
  if (mod == 1) off += uint32_t(int32_t(int8_t(fetch8())));
  else if (mod == 2) off += fetch32();
  ea_off32 = off;
  ea_off = uint16_t(off);
  // Real mode's limit is checked here; protected mode checks every access (segments.cpp).
  ea_beyond = !protected_mode() && off > seg[seg_override >= 0 ? seg_override : segment].limit;
  ea_seg = uint8_t(seg_override >= 0 ? seg_override : segment);
}

// Code is fetched by EIP within CS's limit; an execute-only segment may be.
uint8_t Core::fetch_protected(uint32_t off) {
  if (!within(seg[CS], off, 1, false, true)) throw Fault{kGeneralProtection, 0};
  return linear_read8(seg[CS].base + off, cpl() == 3);
}

}  // namespace machine
