// FADD, FMUL, FSUB(R), FDIV(R) in their memory, register and popping forms
// (the FCOM rows of the same opcodes go to compare.cpp), FCHS, FABS, the
// constants, FSQRT, FRNDINT, FSCALE and FXTRACT.
#include "machine/cpu/x87/formats.h"
#include "machine/cpu/x87/fpu.h"

namespace machine::x87 {

namespace {

// A constant held to 128 bits, rounded as the control word says on the 387
// (the 8087 and 287 always round it to nearest).
struct Constant {
  // Set for 1 and 0, which need no rounding; unary builds them itself and leaves exp and sig
  // unread.
  bool one_or_zero;
  int32_t exp;  // unbiased
  // Bit 127 is the integer bit, so the value is sig / 2^127 * 2^exp: pi is held as about 1.57 with
  // exp 1.
  unsigned __int128 sig;
};

constexpr unsigned __int128 bits128(uint64_t hi, uint64_t lo) {
  return (unsigned __int128)hi << 64 | lo;
}

// Indexed by the ModR/M byte less E8h, so the rows must stay in opcode order, E8h to EEh.
const Constant kConstants[7] = {
    {true, 0, 0},                                                      // FLD1
    {false, 1, bits128(0xd49a784bcd1b8afe, 0x492bf6ff4dafdb4c)},       // log2(10)
    {false, 0, bits128(0xb8aa3b295c17f0bb, 0xbe87fed0691d3e88)},       // log2(e)
    {false, 1, bits128(0xc90fdaa22168c234, 0xc4c6628b80dc1cd1)},       // pi
    {false, -2, bits128(0x9a209a84fbcff798, 0x8f8959ac0b7c9178)},      // log10(2)
    {false, -1, bits128(0xb17217f7d1cf79ab, 0xc9e3b39803f2f6af)},      // ln(2)
    {true, 0, 0},                                                      // FLDZ
};

// trunc(b) for FSCALE, held where it still means overflow or underflow.
int32_t scale_count(Float80 b) {
  const int e = b.exp() - Float80::kBias;
  if (b.is_zero() || e < 0) return 0;
  // The integer bit is bit 63, so the shift leaves the whole part: 5.5 has e = 2, and 63 - 2 = 61
  // places down its significand reads 5. The sign goes on afterwards, so -5.5 gives -5. From e =
  // 20 the count is held at 2^20, more than the whole exponent range.
  const int32_t n = e >= 20 ? 1 << 20 : int32_t(b.sig >> (63 - e));
  return b.sign() ? -n : n;
}

}  // namespace

// load_flags takes what the widening of a single or double raised, and arith and compare receive
// it as b_flags. The integer forms leave it as it came.
Float80 Fpu::memory_operand(Esc& e, uint16_t& load_flags) {
  uint8_t b[8] = {};
  switch (e.opcode) {
    case 0xD8:
      e.mem->read(0, b, 4);
      return from_single(uint32_t(little(b, 4)), load_flags);
    case 0xDC:
      e.mem->read(0, b, 8);
      return from_double(little(b, 8), load_flags);
    case 0xDA:
      e.mem->read(0, b, 4);
      return from_integer(int32_t(little(b, 4)));
    default:  // DE
      e.mem->read(0, b, 2);
      return from_integer(int16_t(little(b, 2)));
  }
}

void Fpu::arith_memory(Esc& e) {
  uint16_t load_flags = 0;
  // Memory is read before the stack is looked at, so the access happens even when ST(0) is empty.
  const Float80 b = memory_operand(e, load_flags);
  const int op = e.modrm >> 3 & 7;
  if (empty(0)) {
    stack_fault(false);
    // -2 is the unordered result, and op == 3 (FCOMP) serves as a pop count of one.
    if (op == 2 || op == 3) compare_result(-2, op == 3);
    else if (masked(kInvalid)) set(0, Float80::indefinite());
    return;
  }
  if (op == 2 || op == 3) compare(st(0), b, false, op == 3, load_flags);
  else arith(op, st(0), b, 0, false, load_flags);
}

void Fpu::arith_register(Esc& e) {
  const int op = e.modrm >> 3 & 7, i = e.modrm & 7;
  if (op == 2 || op == 3) {
    // In the DEh row op 3 does something for ST(1) alone, and there it pops twice; op 2 in that
    // row pops once.
    if (e.opcode == 0xDE && op == 3) {
      if (i == 1) compare_registers(1, false, 2);  // FCOMPP
    } else {
      compare_registers(i, false, op == 3 || e.opcode == 0xDE);
    }
    return;
  }
  // The operands stay ST(0) and ST(i) in that order whichever is the destination. With 5 in ST(0)
  // and 3 in ST(1), DCh E1h is op 4 and puts 5 - 3 = 2 into ST(1).
  const int dest = e.opcode == 0xD8 ? 0 : i;
  const bool popping = e.opcode == 0xDE;
  if (empty(0) || empty(i)) {
    stack_fault(false);
    if (masked(kInvalid)) {
      set(dest, Float80::indefinite());
      if (popping) pop();
    }
    return;
  }
  arith(op, st(0), st(i), dest, popping);
}

// Op 4 is a - b, 5 is b - a, 6 is a / b and 7 is b / a. The result is stored before the pop,
// because dest counts from the stack top as it was. Where aborts or finish stops the instruction,
// neither the destination nor the stack top changes.
void Fpu::arith(int op, Float80 a, Float80 b, int dest, bool popping, uint16_t b_flags) {
  Float80 r;
  if (special_operands(a, b, r, b_flags)) {
    if (aborts()) return;
  } else {
    Env en = env();
    // Bit 12 clear selects a single unsigned infinity on the 8087 and 287; for later models the
    // bit has no effect here.
    const bool projective = model_ <= FpuModel::i80287 && !(cw_ & 0x1000);
    switch (op) {
      case 0: r = add(a, b, en, projective); break;
      case 1: r = mul(a, b, en); break;
      case 4: r = add(a, b.negated(), en, projective); break;
      case 5: r = add(b, a.negated(), en, projective); break;
      case 6: r = div(a, b, en); break;
      default: r = div(b, a, en); break;
    }
    if (!finish(en)) return;
  }
  set(dest, r);
  if (popping) pop();
}

void Fpu::unary(uint8_t m) {
  if (m >= 0xE8 && m <= 0xEE) {
    const Constant& c = kConstants[m - 0xE8];
    if (c.one_or_zero) return push(m == 0xE8 ? Float80{1ull << 63, Float80::kBias} : Float80{});
    Env en;
    if (model_ >= FpuModel::i80387) en.rounding = Rounding(cw_ >> 10 & 3);
    // en is dropped without a call to finish, so rounding a constant reports no inexact result.
    return push(round_pack({false, c.exp + Float80::kBias, c.sig}, en));
  }
  if (m == 0xF4) return extract();
  if (m != 0xE0 && m != 0xE1 && m != 0xFA && m != 0xFC && m != 0xFD) return;  // reserved
  const bool two = m == 0xFD;
  if (empty(0) || (two && empty(1))) {
    stack_fault(false);
    if (masked(kInvalid)) set(0, Float80::indefinite());
    return;
  }
  const Float80 a = st(0);
  set_cc(kC1, false);
  // FCHS and FABS touch the sign alone, so they come before the operand checks and pass a NaN
  // without an exception.
  if (m == 0xE0) return set(0, a.negated());
  if (m == 0xE1) return set(0, a.abs());
  Float80 r;
  if (two ? special_operands(a, st(1), r) : special_operand(a, r)) {
    if (!aborts()) set(0, r);
    return;
  }
  Env en = env(m == 0xFA);
  if (m == 0xFA) {
    r = sqrt(a, en);
  } else if (m == 0xFC) {
    r = round_to_integer(a, en);
  } else {
    const Float80 b = st(1);
    // Infinity scaled by 2^-infinity and zero scaled by 2^+infinity are products of zero and
    // infinity, hence invalid.
    if (b.is_inf() && (b.sign() ? a.is_inf() : a.is_zero())) {
      en.flags |= kInvalid;
      r = Float80::indefinite();
    } else if (b.is_inf()) {
      r = b.sign() ? Float80::zero(a.sign()) : Float80::inf(a.sign());
    } else {
      r = scale(a, scale_count(b), en);
    }
  }
  if (finish(en)) set(0, r);
}

// FXTRACT: ST(0) becomes its exponent, and its significand is pushed.
void Fpu::extract() {
  if (empty(0)) {
    stack_fault(false);
    if (masked(kInvalid)) {
      set(0, Float80::indefinite());
      push_over(Float80::indefinite());
    }
    return;
  }
  // The push at the end needs ST(7) free, so this is settled before ST(0) is overwritten.
  if (!empty(7)) {
    stack_fault(true);
    if (masked(kInvalid)) {
      set(0, Float80::indefinite());
      push(Float80::indefinite());
    }
    return;
  }
  const Float80 a = st(0);
  set_cc(kC1, false);
  Float80 exponent, significand;
  Env en;
  if (special_operand(a, significand)) {
    exponent = significand;
  } else if (a.is_zero()) {
    en.flags |= kZeroDiv;
    exponent = Float80::inf(true);
    significand = a;
  } else if (a.is_inf()) {
    exponent = Float80::inf(false);
    significand = a;
  } else {
    const Unpacked u = unpack(a);
    // unpack normalizes a denormal as well, so its true exponent comes out. -12 is -1.5 * 2^3 and
    // gives the exponent 3 and the significand -1.5.
    exponent = from_integer(u.exp - Float80::kBias);
    significand = {uint64_t(u.sig >> 64), uint16_t(a.sign() << 15 | Float80::kBias)};
  }
  // Both stores wait for finish, so a zero divide that stops here leaves the operand in ST(0).
  if (!finish(en)) return;
  set(0, exponent);
  push(significand);
}

}  // namespace machine::x87
