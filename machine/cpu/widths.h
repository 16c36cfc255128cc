// The exact path's operands by width W (8, 16 or 32 bits), as one value
// type: registers, the ModR/M operand, memory, immediates and the stack. The
// 32-bit forms are the 386's (66h); every value travels in a uint32_t.
#pragma once
#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"

namespace machine {

template <int W>
CPU_INLINE inline uint32_t reg_w(Core& c, int i) {
  if constexpr (W == 8) return c.r8(i);
  else if constexpr (W == 16) return c.r[i & 7].x;
  else return c.r[i & 7].e;
}
template <int W>
CPU_INLINE inline void set_reg_w(Core& c, int i, uint32_t v) {
  if constexpr (W == 8) c.r8(i) = uint8_t(v);
  else if constexpr (W == 16) c.r[i & 7].x = uint16_t(v);
  else c.r[i & 7].e = v;
}

// A dword through a segment register: one beyond offset FFFCh crosses the
// segment's limit (#GP on the 386 in real mode).
inline uint32_t read32(Core& c, int sreg, uint32_t off) {
  if (c.protected_mode()) return c.protected_read32(sreg, off);
  if (off > 0xFFFC) throw Fault{kGeneralProtection};
  return c.read16(sreg, off) | uint32_t(c.read16(sreg, uint16_t(off + 2))) << 16;
}
inline void write32(Core& c, int sreg, uint32_t off, uint32_t v) {
  if (c.protected_mode()) return c.protected_write32(sreg, off, v);
  if (off > 0xFFFC) throw Fault{kGeneralProtection};
  c.write16(sreg, off, uint16_t(v));
  c.write16(sreg, uint16_t(off + 2), uint16_t(v >> 16));
}

template <int W>
CPU_INLINE inline uint32_t read_w(Core& c, int sreg, uint32_t off) {
  if constexpr (W == 8) return c.read8(sreg, off);
  else if constexpr (W == 16) return c.read16(sreg, off);
  else return read32(c, sreg, off);
}
template <int W>
CPU_INLINE inline void write_w(Core& c, int sreg, uint32_t off, uint32_t v) {
  if constexpr (W == 8) c.write8(sreg, off, uint8_t(v));
  else if constexpr (W == 16) c.write16(sreg, off, uint16_t(v));
  else write32(c, sreg, off, v);
}

template <int W>
CPU_INLINE inline uint32_t rm_w(Core& c) {
  if constexpr (W == 8) return c.rm8();
  else if constexpr (W == 16) return c.rm16();
  else {
    if (c.is_reg()) return c.r[c.modrm & 7].e;
    if (c.ea_beyond) c.beyond_limit();
    return read32(c, c.ea_seg, c.ea_off32);
  }
}
template <int W>
CPU_INLINE inline void set_rm_w(Core& c, uint32_t v) {
  if constexpr (W == 8) c.set_rm8(uint8_t(v));
  else if constexpr (W == 16) c.set_rm16(uint16_t(v));
  else if (c.is_reg()) c.r[c.modrm & 7].e = v;
  else {
    if (c.ea_beyond) c.beyond_limit();
    write32(c, c.ea_seg, c.ea_off32, v);
  }
}

template <int W>
CPU_INLINE inline uint32_t fetch_w(Core& c) {
  if constexpr (W == 8) return c.fetch8();
  else if constexpr (W == 16) return c.fetch16();
  else return c.fetch32();
}
// An immediate byte sign-extended to W bits.
template <int W>
CPU_INLINE inline uint32_t fetch_sx8(Core& c) {
  return uint32_t(int32_t(int8_t(c.fetch8()))) & alu::kMask<W>;
}

// The stack at operand size W, by ESP or SP (Core::stack32).
template <int W>
CPU_INLINE inline void push_w(Core& c, uint32_t v) {
  if constexpr (W == 16) {
    c.push(uint16_t(v));
  } else {
    const uint32_t sp = c.stack_at(-4);
    write32(c, SS, sp, v);
    c.set_stack(sp);
  }
}
template <int W>
CPU_INLINE inline uint32_t pop_w(Core& c) {
  if constexpr (W == 16) {
    return c.pop();
  } else {
    const uint32_t v = read32(c, SS, c.stack_at(0));
    c.set_stack(c.stack_at(4));
    return v;
  }
}

}  // namespace machine
