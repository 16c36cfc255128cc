// The string instructions MOVS CMPS STOS LODS SCAS INS OUTS, with their REP
// prefixes and the 286's segment-limit fault.
#pragma once
#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"

namespace machine {

// One step of a string instruction: its transfer or comparison, and the
// pointers moved on.
template <uint8_t OP>
CPU_INLINE inline void Core::string_step(int src, uint16_t delta) {
  constexpr bool word = OP & 1;
  constexpr uint8_t kind = OP & 0xFE;
  if constexpr (kind == 0xA4) {
    if (word) write16(ES, r[DI].x, read16(src, r[SI].x));
    else write8(ES, r[DI].x, read8(src, r[SI].x));
  } else if constexpr (kind == 0xA6) {
    if (word) alu::sub<16>(f, read16(src, r[SI].x), read16(ES, r[DI].x));
    else alu::sub<8>(f, read8(src, r[SI].x), read8(ES, r[DI].x));
  } else if constexpr (kind == 0xAA) {
    if (word) write16(ES, r[DI].x, r[AX].x);
    else write8(ES, r[DI].x, r8(0));
  } else if constexpr (kind == 0xAC) {
    if (word) r[AX].x = read16(src, r[SI].x);
    else r8(0) = read8(src, r[SI].x);
  } else if constexpr (kind == 0xAE) {
    if (word) alu::sub<16>(f, r[AX].x, read16(ES, r[DI].x));
    else alu::sub<8>(f, r8(0), read8(ES, r[DI].x));
  } else if constexpr (kind == 0x6C) {
    if (word) write16(ES, r[DI].x, in16(r[DX].x));
    else write8(ES, r[DI].x, in8(r[DX].x));
  } else {
    if (word) out16(r[DX].x, read16(src, r[SI].x));
    else out8(r[DX].x, read8(src, r[SI].x));
  }
  if constexpr (kind == 0xA4 || kind == 0xA6 || kind == 0xAC || kind == 0x6E) r[SI].x += delta;
  if constexpr (kind != 0xAC && kind != 0x6E) r[DI].x += delta;
}

// A string instruction, repeated under a REP prefix while CX is not zero (and,
// for CMPS and SCAS, while ZF matches the prefix).
template <uint8_t OP>
CPU_INLINE inline void Core::string_op() {
  constexpr bool word = OP & 1;
  constexpr bool compares = (OP & 0xF6) == 0xA6;
  const uint16_t delta = uint16_t(f.has(DF) ? (word ? -2 : -1) : (word ? 2 : 1));
  const int src = data_seg();
  const bool wraps = word && limits && !protected_mode();  // protected mode checks each access against the limit
  if (!rep) {
    if (!(wraps && string_fault(OP, delta))) string_step<OP>(src, delta);
    return;
  }
  const bool while_equal = rep == 0xF3;
  while (r[CX].x) {
    if (wraps && string_fault(OP, delta)) return;
    string_step<OP>(src, delta);
    --r[CX].x;
    if (compares && f.zf() != while_equal) break;
  }
}

// A word string access at offset FFFFh on the 286 in real mode: INT 13, after the pointers
// and CX have moved by as much as the microcode had got to, as the hardware shows.
inline bool Core::string_fault(uint8_t op, uint16_t delta) {
  const bool si = r[SI].x == 0xFFFF, di = r[DI].x == 0xFFFF;
  unsigned cx_used = 0;
  switch (op) {
    case 0xA5:  // reads [SI], then writes [DI]
      if (!si && !di) return false;
      r[SI].x += delta;
      if (!si) r[DI].x += delta;
      cx_used = si ? 1 : 2;
      break;
    case 0xA7:  // reads [DI], then [SI]
      if (!si && !di) return false;
      r[DI].x += delta;
      if (!di) r[SI].x += delta, cx_used = 1;
      break;
    case 0xAB: case 0x6D:  // writes [DI]
      if (!di) return false;
      r[DI].x += delta;
      cx_used = 2;
      break;
    case 0xAF:  // reads [DI]
      if (!di) return false;
      r[DI].x += delta;
      cx_used = 1;
      break;
    default:  // ADh, 6Fh: reads [SI]
      if (!si) return false;
      r[SI].x += delta;
      cx_used = 1;
      break;
  }
  if (rep) r[CX].x = uint16_t(r[CX].x - cx_used);
  throw Fault{kGeneralProtection};
}

}  // namespace machine
