// Loads and stores of reals, integers, packed decimals and extended numbers;
// the moves within the stack (FLD ST(i), FST, FXCH, FFREE, FINCSTP, FCMOVcc).
#include "machine/cpu/x87/formats.h"
#include "machine/cpu/x87/fpu.h"

namespace machine::x87 {

namespace {

enum class Format { Single, Double, Integer, Decimal, Extended };

}  // namespace

void Fpu::push(Float80 v) {
  if (!empty(7)) {
    stack_fault(true);
    if (!masked(kInvalid)) return;
    v = Float80::indefinite();
  }
  top_ = (top_ - 1) & 7;
  set(0, v);
}

void Fpu::load_store(Esc& e) {
  const int r = e.modrm >> 3 & 7;
  uint8_t b[10] = {};
  auto load = [&](unsigned bytes) {
    e.mem->read(0, b, bytes);
    return little(b, bytes);
  };
  auto store = [&](Format f, unsigned bytes, bool popping) {
    Float80 v = st(0);
    if (empty(0)) {
      stack_fault(false);
      if (!masked(kInvalid)) return;
      v = Float80::indefinite();
    }
    Env en = env(false);
    switch (f) {
      case Format::Single: put_little(b, to_single(v, en), 4); break;
      case Format::Double: put_little(b, to_double(v, en), 8); break;
      case Format::Integer: put_little(b, uint64_t(to_integer(v, int(bytes), en)), bytes); break;
      case Format::Decimal: to_bcd(v, en, b); break;
      case Format::Extended:
        put_little(b, v.sig, 8);
        put_little(b + 8, v.se, 2);
        break;
    }
    if (en.flags & ~cw_ & (kOverflow | kUnderflow)) {  // nothing stored, nothing rounded
      en.flags &= uint16_t(~kInexact);
      en.rounded_up = false;
    }
    note(en);
    if (flags_ & ~cw_ & (kInvalid | kDenormal | kOverflow | kUnderflow)) return;
    e.mem->write(0, b, bytes);
    if (popping) pop();
  };
  uint16_t f = 0;
  switch (e.opcode << 3 | r) {
    case 0xD9 << 3 | 0: {
      const Float80 v = from_single(uint32_t(load(4)), f);
      return push_loaded(v, f);
    }
    case 0xD9 << 3 | 2: return store(Format::Single, 4, false);
    case 0xD9 << 3 | 3: return store(Format::Single, 4, true);
    case 0xDD << 3 | 0: {
      const Float80 v = from_double(load(8), f);
      return push_loaded(v, f);
    }
    case 0xDD << 3 | 2: return store(Format::Double, 8, false);
    case 0xDD << 3 | 3: return store(Format::Double, 8, true);
    case 0xDB << 3 | 0: return push(from_integer(int32_t(load(4))));
    case 0xDB << 3 | 2: return store(Format::Integer, 4, false);
    case 0xDB << 3 | 3: return store(Format::Integer, 4, true);
    case 0xDB << 3 | 5:  // FLD m80: as it is, without exceptions
      e.mem->read(0, b, 10);
      return push({little(b, 8), uint16_t(little(b + 8, 2))});
    case 0xDB << 3 | 7: return store(Format::Extended, 10, true);
    case 0xDF << 3 | 0: return push(from_integer(int16_t(load(2))));
    case 0xDF << 3 | 2: return store(Format::Integer, 2, false);
    case 0xDF << 3 | 3: return store(Format::Integer, 2, true);
    case 0xDF << 3 | 4:
      e.mem->read(0, b, 10);
      return push(from_bcd(b));
    case 0xDF << 3 | 5: return push(from_integer(int64_t(load(8))));
    case 0xDF << 3 | 6: return store(Format::Decimal, 10, true);
    case 0xDF << 3 | 7: return store(Format::Integer, 8, true);
    default: return;  // reserved (FISTTP came with SSE3)
  }
}

// A denormal source is loaded even with DE unmasked; an SNaN is not with IE.
// A stack overflow outranks both.
void Fpu::push_loaded(Float80 v, uint16_t load_flags) {
  if (empty(7)) flags_ |= load_flags;
  if (flags_ & ~cw_ & kInvalid) return;
  push(v);
}

void Fpu::stack_op(Esc& e) {
  const uint8_t m = e.modrm;
  const int i = m & 7, row = m >> 3 & 7;
  if (e.opcode == 0xD9 && m >= 0xF6) {  // FDECSTP, FINCSTP
    top_ = (top_ + (m == 0xF6 ? 7 : 1)) & 7;
    set_cc(kC1, false);
    return;
  }
  if (e.opcode == 0xD9 && row == 0) {  // FLD ST(i)
    const Float80 v = st(i);
    if (empty(i)) {  // the indefinite goes in whether or not ST(7) is free
      stack_fault(false);
      if (masked(kInvalid)) push_over(Float80::indefinite());
      return;
    }
    set_cc(kC1, false);
    return push(v);
  }
  if (e.opcode == 0xD9 && row == 2) return;  // FNOP and reserved rows
  if (row == 0) {                           // FFREE, FFREEP
    empty_ |= uint8_t(1 << phys(i));
    if (e.opcode == 0xDF) pop();
    return;
  }
  if (row == 1) {  // FXCH and its aliases
    if (empty(0) || empty(i)) {
      stack_fault(false);
      if (!masked(kInvalid)) return;
      if (empty(0)) set(0, Float80::indefinite());
      if (empty(i)) set(i, Float80::indefinite());
    } else {
      set_cc(kC1, false);
    }
    const Float80 t = st(0);
    set(0, st(i));
    set(i, t);
    return;
  }
  // FST (DD D0) and FSTP with its aliases (D9 D8, DD D8, DF D0, DF D8).
  const bool popping = !(e.opcode == 0xDD && row == 2);
  if (e.opcode == 0xD9 && empty(0)) return pop();  // the alias does not check
  if (empty(0)) {
    stack_fault(false);
    if (!masked(kInvalid)) return;
    set(i, Float80::indefinite());
  } else {
    set_cc(kC1, false);
    set(i, st(0));
  }
  if (popping) pop();
}

void Fpu::conditional_move(Esc& e) {
  if (model_ < FpuModel::pentium) return;
  const uint32_t cf = e.eflags & 1, pf = e.eflags >> 2 & 1, zf = e.eflags >> 6 & 1;
  const int row = e.modrm >> 3 & 3, i = e.modrm & 7;
  bool take = row == 0 ? cf : row == 1 ? zf : row == 2 ? (cf | zf) : pf;
  if (e.opcode == 0xDB) take = !take;
  if (empty(0) || empty(i)) {
    stack_fault(false);
    if (masked(kInvalid)) set(0, Float80::indefinite());
    return;
  }
  if (take) set(0, st(i));
}

}  // namespace machine::x87
