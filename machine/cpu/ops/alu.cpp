// The fast path's arithmetic: ALU forms, group 1, shifts and rotates,
// group 3, IMUL by an immediate, INC and DEC, TEST of AL/AX.
#include <utility>

#include "machine/cpu/alu.h"
#include "machine/cpu/ops/handlers.h"

namespace machine {

namespace {

// ADD OR ADC SBB AND SUB XOR CMP in their six forms (opcodes 00h-3Dh).
template <int Op, int Form, bool Mem, Model M>
void alu_form(Core& c, const Decoded* d) {
  // Op 7 is CMP, so the forms with an r/m destination (0 and 1) drop its result and keep the
  // flags. Forms 2 to 5 store what alu::op returns for every Op, so CMP leaves their register
  // intact only if alu::op hands the left operand back.
  constexpr bool kWrites = Op != 7;
  // Forms 4 and 5 have no ModR/M byte: they work on AL or AX and the immediate whatever Mem is, so
  // both table entries of such an opcode behave alike.
  if constexpr (Form == 4) {
    c.r8(0) = uint8_t(alu::op<8>(c.f, Op, c.r8(0), uint8_t(d->imm)));
  } else if constexpr (Form == 5) {
    c.r[AX].x = alu::op<16>(c.f, Op, c.r[AX].x, d->imm);
  } else if constexpr (!Mem) {
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.r8(d->rm), c.r8(d->reg));
      if (kWrites) c.r8(d->rm) = uint8_t(v);
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, c.r[d->rm].x, c.r[d->reg].x);
      if (kWrites) c.r[d->rm].x = v;
    } else if constexpr (Form == 2) {
      c.r8(d->reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d->reg), c.r8(d->rm)));
    } else {
      c.r[d->reg].x = alu::op<16>(c.f, Op, c.r[d->reg].x, c.r[d->rm].x);
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    // Odd forms are the word forms; a single byte cannot straddle the end of a segment. The test
    // has to come before alu::op, which changes the flags: an ADC started again on the exact path
    // would otherwise add the new carry instead of the old one.
    if constexpr (Form & 1) {
      if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
    }
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.ram[a], c.r8(d->reg));
      // The store helper ends the handler, so a written result never reaches NEXT below; CMP,
      // which stores nothing, does.
      if (kWrites) return put8(c, d, a, uint8_t(v));
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, get16(c, a), c.r[d->reg].x);
      if (kWrites) return put16(c, d, a, v);
    } else if constexpr (Form == 2) {
      c.r8(d->reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d->reg), c.ram[a]));
    } else {
      c.r[d->reg].x = alu::op<16>(c.f, Op, c.r[d->reg].x, get16(c, a));
    }
  }
  NEXT;
}

// Group 1 (80h-83h): the operation in the reg field, an immediate operand.
template <int W, int Op, bool Mem, Model M>
void alu_imm(Core& c, const Decoded* d) {
  constexpr bool kWrites = Op != 7;
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, Op, c.r8(d->rm), uint8_t(d->imm));
      if (kWrites) c.r8(d->rm) = uint8_t(v);
    } else {
      // The word form uses all 16 bits of the immediate, so the byte of 83h must already be
      // sign-extended in d->imm: FEh has to arrive as FFFEh to mean -2.
      uint16_t v = alu::op<16>(c.f, Op, c.r[d->rm].x, d->imm);
      if (kWrites) c.r[d->rm].x = v;
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, Op, c.ram[a], uint8_t(d->imm));
      if (kWrites) return put8(c, d, a, uint8_t(v));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
      uint16_t v = alu::op<16>(c.f, Op, get16(c, a), d->imm);
      if (kWrites) return put16(c, d, a, v);
    }
  }
  NEXT;
}

// Shifts and rotates by 1, CL or an immediate (D0h-D3h, C0h, C1h), by the
// operation in the reg field.
enum { kBy1, kByCl, kByImm };
template <int W, int By, int Op, bool Mem, Model M>
void shift(Core& c, const Decoded* d) {
  // An immediate count is masked here, so 33 shifts by 1. The count in CL is left to
  // shift_count<M>, since the 8086 takes all of CL and later models only its low five bits.
  const unsigned count = By == kBy1 ? 1 : By == kByImm ? d->imm & 31 : c.shift_count<M>();
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d->rm) = uint8_t(alu::shift<8, Op>(c.f, c.r8(d->rm), count, traits(M).i8086_microcode));
    else c.r[d->rm].x = alu::shift<16, Op>(c.f, c.r[d->rm].x, count, traits(M).i8086_microcode);
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if constexpr (W == 8) {
      // The write back does not depend on the count: a shift by 0 still stores to memory.
      return put8(c, d, a, uint8_t(alu::shift<8, Op>(c.f, c.ram[a], count, traits(M).i8086_microcode)));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
      return put16(c, d, a, alu::shift<16, Op>(c.f, get16(c, a), count, traits(M).i8086_microcode));
    }
  }
  NEXT;
}

// Group 3 (F6h, F7h) by the reg field: TEST imm, NOT, NEG, MUL, IMUL, DIV,
// IDIV. A divide error goes the exact way, before anything has changed.
template <int W, int Op, Model M>
CPU_INLINE inline bool group3_op(Core& c, const Decoded* d, uint16_t v, uint16_t& out) {
  constexpr uint16_t mask = alu::kMask<W>;
  if constexpr (Op < 2) {
    alu::logic<W>(c.f, v & d->imm);
  } else if constexpr (Op == 2) {
    out = uint16_t(~v) & mask;
  } else if constexpr (Op == 3) {
    // NEG is computed as 0 - v so that the flags are those of the subtraction.
    out = alu::sub<W>(c.f, 0, v);
  } else if constexpr (Op == 4) {
    const uint32_t p = uint32_t(W == 8 ? c.r8(0) : c.r[AX].x) * v;
    // Set when the upper half of the product is not zero; it drives carry and overflow. For bytes,
    // 80h * 2 = 100h gives AX = 0100h and high set, and DX is left alone.
    const bool high = p >> W;
    c.r[AX].x = uint16_t(p);
    if (W == 16) c.r[DX].x = uint16_t(p >> 16);
    c.f.result<W>(uint16_t(p) & mask, high, high, false);
  } else if constexpr (Op == 5) {
    const int32_t p = W == 8 ? int32_t(int8_t(c.r8(0))) * int8_t(v) : int32_t(int16_t(c.r[AX].x)) * int16_t(v);
    // The signed test asks whether the low half, sign-extended, still equals the product. For
    // bytes, -1 * 1 = -1 fits, while 40h * 2 = 128 does not, as its low byte reads as -128.
    const bool high = W == 8 ? p != int8_t(p) : p != int16_t(p);
    c.r[AX].x = uint16_t(p);
    if (W == 16) c.r[DX].x = uint16_t(uint32_t(p) >> 16);
    c.f.result<W>(uint16_t(p) & mask, high, high, false);
  } else if constexpr (Op == 6) {
    // Both failures, a zero divisor and a quotient too wide for AL or AX, return before a register
    // is written, so that the caller can bail and have the instruction done again. AX = 0200h
    // divided by 2 gives 100h, which is over FFh and fails.
    if (v == 0) return false;
    const uint32_t n = W == 8 ? c.r[AX].x : (uint32_t(c.r[DX].x) << 16) | c.r[AX].x;
    const uint32_t q = n / v;
    if (q > mask) return false;
    // The remainder comes from the copy n, so overwriting the accumulator first does no harm.
    if (W == 8) c.r8(0) = uint8_t(q), c.r8(4) = uint8_t(n % v);
    else c.r[AX].x = uint16_t(q), c.r[DX].x = uint16_t(n % v);
  } else {
    // The double word is joined as unsigned and only then made signed, which keeps the shift of DX
    // clear of signed overflow.
    const int32_t n = W == 8 ? int16_t(c.r[AX].x) : int32_t((uint32_t(c.r[DX].x) << 16) | c.r[AX].x);
    const int32_t by = W == 8 ? int8_t(v) : int16_t(v);
    int32_t q, rem;
    if (!alu::idiv<W>(n, by, traits(M).i8086_microcode, q, rem)) return false;
    if (W == 8) c.r8(0) = uint8_t(q), c.r8(4) = uint8_t(rem);
    else c.r[AX].x = uint16_t(q), c.r[DX].x = uint16_t(rem);
  }
  return true;
}
template <int W, int Op, bool Mem, Model M>
void group3(Core& c, const Decoded* d) {
  // Only NOT and NEG write their operand. TEST changes flags alone, and the multiplications and
  // divisions put their results in AX and DX inside group3_op.
  constexpr bool kWrites = Op == 2 || Op == 3;
  uint16_t out = 0;
  if constexpr (!Mem) {
    const uint16_t v = W == 8 ? c.r8(d->rm) : c.r[d->rm].x;
    if (!group3_op<W, Op, M>(c, d, v, out)) [[unlikely]] return bail<M>(c, d);
    if constexpr (kWrites) {
      if (W == 8) c.r8(d->rm) = uint8_t(out);
      else c.r[d->rm].x = out;
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if (W == 16 && wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
    const uint16_t v = W == 8 ? c.ram[a] : get16(c, a);
    if (!group3_op<W, Op, M>(c, d, v, out)) [[unlikely]] return bail<M>(c, d);
    if constexpr (kWrites) {
      if (W == 8) return put8(c, d, a, uint8_t(out));
      return put16(c, d, a, out);
    }
  }
  NEXT;
}

// IMUL reg, r/m, imm (69h, 6Bh: 186 and later).
template <bool ByteImm, bool Mem, Model M>
void imul_imm(Core& c, const Decoded* d) {
  uint16_t v;
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
    v = get16(c, a);
  } else {
    v = c.r[d->rm].x;
  }
  // 6Bh's byte is sign-extended here: FEh times 3 is -6, stored as FFFAh. Only the low 16 bits are
  // kept; 4000h * 2 = 8000h no longer fits as a signed word, so carry and overflow are set.
  const int32_t p = int32_t(int16_t(v)) * (ByteImm ? int8_t(d->imm) : int16_t(d->imm));
  const bool high = p != int16_t(p);
  c.r[d->reg].x = uint16_t(p);
  c.f.result<16>(uint16_t(p), high, high, false);
  NEXT;
}

// INC and DEC of the ModR/M operand (FEh /0 /1, FFh /0 /1).
template <int W, bool Mem, Model M>
void inc_dec(Core& c, const Decoded* d) {
  // Only the low bit of the reg field is looked at, so /2 to /7 would also run as INC or DEC;
  // FFh's other operations must be given handlers of their own.
  const bool down = d->reg & 1;
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint8_t& x = c.r8(d->rm);
      x = uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x));
    } else {
      uint16_t& x = c.r[d->rm].x;
      x = down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x);
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if constexpr (W == 8) {
      uint8_t x = c.ram[a];
      return put8(c, d, a, uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x)));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
      uint16_t x = get16(c, a);
      return put16(c, d, a, down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x));
    }
  }
  NEXT;
}

template <Model M>
void inc16(Core& c, const Decoded* d) {
  // There is no ModR/M byte here: d->reg has to hold the register number from the opcode. INC
  // leaves carry alone, hence alu::inc and not an addition of 1.
  c.r[d->reg].x = alu::inc<16>(c.f, c.r[d->reg].x);
  NEXT;
}
template <Model M>
void dec16(Core& c, const Decoded* d) {
  c.r[d->reg].x = alu::dec<16>(c.f, c.r[d->reg].x);
  NEXT;
}

template <Model M>
void test_al(Core& c, const Decoded* d) {
  alu::logic<8>(c.f, c.r8(0) & uint8_t(d->imm));
  NEXT;
}
template <Model M>
void test_ax(Core& c, const Decoded* d) {
  alu::logic<16>(c.f, c.r[AX].x & d->imm);
  NEXT;
}

// Splits the opcode into operation and form: 2Bh gives 2Bh >> 3 = 5 (SUB) and 2Bh & 7 = 3 (Gv,Ev).
template <int Op, Model M>
void alu_row(FastTables& t) {
  t.reg[Op] = alu_form<(Op >> 3), (Op & 7), false, M>;
  t.mem[Op] = alu_form<(Op >> 3), (Op & 7), true, M>;
}
// Base must be a multiple of 8. Base + 6 and Base + 7 are not ALU forms and are left unset.
template <int Base, Model M>
void alu_rows(FastTables& t) {
  alu_row<Base + 0, M>(t), alu_row<Base + 1, M>(t), alu_row<Base + 2, M>(t);
  alu_row<Base + 3, M>(t), alu_row<Base + 4, M>(t), alu_row<Base + 5, M>(t);
}
// Op runs over the values of the reg field, the last index; the middle index is 1 for a memory
// operand. The first index of shift follows the opcode from D0h: D3h, a word by CL, is row 3.
template <Model M, int... Op>
void group_rows(FastTables& g, std::integer_sequence<int, Op...>) {
  ((g.alu[0][0][Op] = alu_imm<8, Op, false, M>, g.alu[0][1][Op] = alu_imm<8, Op, true, M>,
    g.alu[1][0][Op] = alu_imm<16, Op, false, M>, g.alu[1][1][Op] = alu_imm<16, Op, true, M>),
   ...);
  ((g.shift[0][0][Op] = shift<8, kBy1, Op, false, M>, g.shift[0][1][Op] = shift<8, kBy1, Op, true, M>,
    g.shift[1][0][Op] = shift<16, kBy1, Op, false, M>, g.shift[1][1][Op] = shift<16, kBy1, Op, true, M>,
    g.shift[2][0][Op] = shift<8, kByCl, Op, false, M>, g.shift[2][1][Op] = shift<8, kByCl, Op, true, M>,
    g.shift[3][0][Op] = shift<16, kByCl, Op, false, M>, g.shift[3][1][Op] = shift<16, kByCl, Op, true, M>),
   ...);
  ((g.shift_imm[0][0][Op] = shift<8, kByImm, Op, false, M>, g.shift_imm[0][1][Op] = shift<8, kByImm, Op, true, M>,
    g.shift_imm[1][0][Op] = shift<16, kByImm, Op, false, M>,
    g.shift_imm[1][1][Op] = shift<16, kByImm, Op, true, M>),
   ...);
  ((g.group3[0][0][Op] = group3<8, Op, false, M>, g.group3[0][1][Op] = group3<8, Op, true, M>,
    g.group3[1][0][Op] = group3<16, Op, false, M>, g.group3[1][1][Op] = group3<16, Op, true, M>),
   ...);
}

template <Model M>
void add(FastTables& t) {
  alu_rows<0x00, M>(t), alu_rows<0x08, M>(t), alu_rows<0x10, M>(t), alu_rows<0x18, M>(t);
  alu_rows<0x20, M>(t), alu_rows<0x28, M>(t), alu_rows<0x30, M>(t), alu_rows<0x38, M>(t);
  for (int op = 0x40; op < 0x48; ++op) both(t, op, inc16<M>);
  for (int op = 0x48; op < 0x50; ++op) both(t, op, dec16<M>);
  both(t, 0xA8, test_al<M>), both(t, 0xA9, test_ax<M>);
  // These are bound for every M, the 8086 too, which reads both opcodes as Jcc; the opcode map's
  // first model is what marks them as missing there.
  t.reg[0x69] = imul_imm<false, false, M>, t.mem[0x69] = imul_imm<false, true, M>;
  t.reg[0x6B] = imul_imm<true, false, M>, t.mem[0x6B] = imul_imm<true, true, M>;
  t.reg[0xFE] = inc_dec<8, false, M>, t.mem[0xFE] = inc_dec<8, true, M>;
  t.reg[0xFF] = inc_dec<16, false, M>, t.mem[0xFF] = inc_dec<16, true, M>;
  group_rows<M>(t, std::make_integer_sequence<int, 8>{});
}

}  // namespace

template <Model M>
void add_alu_handlers(FastTables& t) {
  add<M>(t);
}
CPU_HANDLERS_FOR_EVERY_MODEL(alu)

}  // namespace machine
