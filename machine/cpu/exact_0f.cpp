// The 0Fh map of the 386 on the exact path, at 16 or 32 bits of operand:
// Jcc near, SETcc, PUSH and POP of FS and GS, the bit tests, SHLD and SHRD,
// IMUL Gv,Ev, LSS/LFS/LGS, MOVZX and MOVSX, BSF and BSR, MOV to and from the
// debug registers; the system instructions go to ops/system.cpp. The rest
// of the map raises #UD.
#include "machine/cpu/alu.h"
#include "machine/cpu/exact_486.h"
#include "machine/cpu/widths.h"

namespace machine {

namespace {

// Sets or clears one of the flags, the others kept.
void put_flag(Flags& f, uint16_t flag, bool on) {
  const uint16_t v = f.get();
  f.set(uint16_t(on ? v | flag : v & ~flag));
}

// BT BTS BTR BTC (op 4-7 of group 0F BAh) on the ModR/M operand. A register
// bit offset reaches beyond a memory operand, by whole operands, signed.
template <int W>
void bit_test(Core& c, int op, uint32_t offset, bool from_register) {
  uint32_t v;
  if (c.is_reg()) {
    v = reg_w<W>(c, c.modrm & 7);
  } else {
    if (from_register) {
      const int32_t by = W == 16 ? int16_t(offset) : int32_t(offset);
      const int32_t words = by >> (W == 16 ? 4 : 5);
      c.ea_off = uint16_t(c.ea_off + words * (W / 8));
      c.ea_off32 = c.protected_mode() ? c.ea_off32 + words * (W / 8) : c.ea_off;
    }
    v = rm_w<W>(c);
  }
  const uint32_t bit = uint32_t(1) << (offset & (W - 1));
  put_flag(c.f, CF, v & bit);
  if (op == 4) return;
  v = op == 5 ? v | bit : op == 6 ? v & ~bit : v ^ bit;
  set_rm_w<W>(c, v);
}

// SHLD and SHRD: the ModR/M operand shifted, the register's bits shifted in.
template <int W>
void double_shift(Core& c, bool left, unsigned count) {
  count &= 31;
  const uint32_t v = rm_w<W>(c), in = reg_w<W>(c, c.reg());
  if (count == 0) return;
  if (count > W) return;  // the 386 leaves the result undefined; nothing is written
  const uint64_t both = left ? (uint64_t(v) << W) | in : (uint64_t(in) << W) | v;
  uint32_t r;
  bool carry;
  if (left) {
    r = uint32_t((both << count) >> W) & alu::kMask<W>;
    carry = (both >> (2 * W - count)) & 1;
  } else {
    r = uint32_t(both >> count) & alu::kMask<W>;
    carry = (both >> (count - 1)) & 1;
  }
  const bool overflow = ((r ^ v) >> (W - 1)) & 1;  // the sign changed (defined for a count of 1)
  c.f.result<W>(r, carry, overflow, false);
  set_rm_w<W>(c, r);
}

// MOV from and to DR0-DR7 (0F 21h, 23h) at CPL 0: always a 32-bit register,
// whatever the ModR/M's mod says; DR4 and DR5 are DR6 and DR7 by other
// names. DR6 reads its reserved bits as 1 (bit 12 as 0), DR7 its as 0 (bit
// 10 as 1 from the 486), as the processors read them back. The breakpoints
// are kept, not taken.
uint32_t debug_value(const Core& c, int n, uint32_t v) {
  if (n == 6) return (v & 0xE00F) | 0xFFFF0FF0;
  if (n == 7) return (v & ~0xDC00u) | (traits(c.model).ops486 ? 0x400 : 0);
  return v;
}
void move_debug(Core& c, bool to_dr) {
  const uint8_t m = c.fetch8();
  c.privileged();
  int n = (m >> 3) & 7;
  if (n == 4 || n == 5) n += 2;
  uint32_t& gpr = c.r[m & 7].e;
  if (to_dr) c.sys.dr[n] = debug_value(c, n, gpr);
  else gpr = debug_value(c, n, c.sys.dr[n]);
}

template <int W>
void run_0f(Core& c, uint8_t op) {
  switch (op) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x06: case 0x20: case 0x22:
      return c.system_op(op);  // the system instructions (ops/system.cpp)
    case 0x21: case 0x23: return move_debug(c, op == 0x23);
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F: {
      const uint32_t disp = fetch_w<W>(c);
      if (c.condition(op & 0xF)) c.jump_to(c.eip + disp);
      return;
    }
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
      c.decode(c.fetch8());
      return c.set_rm8(c.condition(op & 0xF));
    case 0xA0: case 0xA8: return push_w<W>(c, c.s[op == 0xA0 ? FS : GS]);
    case 0xA1: case 0xA9: {
      const uint32_t v = pop_w<W>(c);
      return c.load_segment(op == 0xA1 ? FS : GS, uint16_t(v));
    }
    case 0xA3: case 0xAB: case 0xB3: case 0xBB:
      c.decode(c.fetch8());
      return bit_test<W>(c, 4 + ((op >> 3) & 3), reg_w<W>(c, c.reg()), true);
    case 0xBA:
      c.decode(c.fetch8());
      if (c.reg() < 4) c.invalid();
      return bit_test<W>(c, c.reg(), c.fetch8(), false);
    case 0xA4: case 0xA5: case 0xAC: case 0xAD:
      c.decode(c.fetch8());
      return double_shift<W>(c, op < 0xA8, op & 1 ? c.r8(1) : c.fetch8());
    case 0xAF: {
      c.decode(c.fetch8());
      const int64_t a = W == 16 ? int16_t(reg_w<W>(c, c.reg())) : int32_t(reg_w<W>(c, c.reg()));
      const int64_t b = W == 16 ? int16_t(rm_w<W>(c)) : int32_t(rm_w<W>(c));
      const int64_t p = a * b;
      const bool high = W == 16 ? p != int16_t(p) : p != int32_t(p);
      set_reg_w<W>(c, c.reg(), uint32_t(p));
      c.f.result<W>(uint32_t(p) & alu::kMask<W>, high, high, false);
      return;
    }
    case 0xB2: case 0xB4: case 0xB5: {  // LSS LFS LGS Gv,Mp
      c.decode(c.fetch8());
      if (c.is_reg()) c.invalid();
      const uint32_t off = rm_w<W>(c);
      const uint16_t selector = c.read16(c.ea_seg, c.operand_next(W / 8, 2));
      c.load_segment(op == 0xB2 ? SS : op == 0xB4 ? FS : GS, selector);  // a refused selector leaves the register
      set_reg_w<W>(c, c.reg(), off);
      if (op == 0xB2) c.inhibit = true, c.slice_end = 0;
      return;
    }
    case 0xB6: case 0xB7: case 0xBE: case 0xBF: {  // MOVZX MOVSX Gv, Eb/Ew
      c.decode(c.fetch8());
      uint32_t v;
      if (op & 1) v = op == 0xBF ? uint32_t(int32_t(int16_t(c.rm16()))) : c.rm16();
      else v = op == 0xBE ? uint32_t(int32_t(int8_t(c.rm8()))) : c.rm8();
      return set_reg_w<W>(c, c.reg(), v);
    }
    case 0xBC: case 0xBD: {  // BSF BSR
      c.decode(c.fetch8());
      const uint32_t v = rm_w<W>(c);
      put_flag(c.f, ZF, v == 0);
      if (v) set_reg_w<W>(c, c.reg(), op == 0xBC ? std::countr_zero(v) : 31 - std::countl_zero(v));
      return;
    }
    default:
      c.invalid();
  }
}

}  // namespace

template <Model M>
void Core::map0f() {
  const uint8_t op = fetch8();
  if constexpr (traits(M).ops486)
    if (run_0f_later<M>(*this, op)) return;  // the 486's and Pentium's (exact_486.cpp)
  if (opsize32) run_0f<32>(*this, op);
  else run_0f<16>(*this, op);
}

template void Core::map0f<Model::i80386>();
template void Core::map0f<Model::i80486>();
template void Core::map0f<Model::pentium>();

}  // namespace machine
