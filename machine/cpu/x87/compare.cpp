// Comparisons into the condition codes (FCOM, FUCOM, FICOM, FTST) or into the
// CPU's flags (FCOMI, FUCOMI), and FXAM.
#include "machine/cpu/x87/fpu.h"

namespace machine::x87 {

namespace {

// Negative, so the c < 0 test in compare_result sets C0 for it too; order otherwise returns -1, 0
// or 1.
constexpr int kUnordered = -2;

}  // namespace

int Fpu::order(Float80 a, Float80 b, bool quiet, uint16_t b_flags) {
  if (a.is_unsupported() || b.is_unsupported() || a.is_nan() || b.is_nan()) {
    // A quiet comparison accepts a quiet NaN but still flags a signaling one; b_flags tells of an
    // invalid operand met while a memory value was converted.
    if (!quiet || a.is_snan() || b.is_snan() || (b_flags & kInvalid) || a.is_unsupported() ||
        b.is_unsupported())
      flags_ |= kInvalid;
    return kUnordered;
  }
  if (a.is_denormal() || b.is_denormal() || (b_flags & kDenormal)) flags_ |= kDenormal;
  const bool projective = model_ <= FpuModel::i80287 && !(cw_ & 0x1000);
  if (projective && (a.is_inf() || b.is_inf())) {  // one unsigned infinity
    // Two infinities are equal here whatever their signs, while infinity against a finite number
    // has no order.
    if (a.is_inf() && b.is_inf()) return 0;
    flags_ |= kInvalid;
    return kUnordered;
  }
  // Qualified, since the member compare hides the free function.
  return x87::compare(a, b);
}

void Fpu::compare(Float80 a, Float80 b, bool quiet, int pops, uint16_t b_flags) {
  compare_result(order(a, b, quiet, b_flags), pops);
}

// The condition codes are set even where an unmasked exception stops the pop.
void Fpu::compare_result(int c, int pops) {
  // Less sets C0, equal sets C3, greater sets none of the three, and unordered sets them all.
  set_cc(kC3, c == 0 || c == kUnordered);
  set_cc(kC2, c == kUnordered);
  set_cc(kC0, c < 0);
  if (aborts()) return;
  while (pops-- > 0) pop();
}

void Fpu::compare_registers(int i, bool quiet, int pops) {
  if (empty(0) || empty(i)) {
    stack_fault(false);
    return compare_result(kUnordered, pops);
  }
  compare(st(0), st(i), quiet, pops);
}

void Fpu::compare_op(Esc& e) {
  const uint8_t m = e.modrm;
  const int i = m & 7;
  switch (e.opcode) {
    case 0xD9:
      if (m == 0xE5) return examine();
      if (empty(0)) {  // FTST
        stack_fault(false);
        return compare_result(kUnordered, 0);
      }
      return compare(st(0), Float80{}, false, 0);
    case 0xDA: return compare_registers(1, true, 2);               // FUCOMPP
    // The test m >= E8h doubles as the pop count, 0 or 1.
    case 0xDD: return compare_registers(i, true, m >= 0xE8);       // FUCOM, FUCOMP
    default: break;                                                 // DB, DF
  }
  if (model_ < FpuModel::pentium) return;
  // E8h to EFh are the FUCOMI forms, F0h to F7h the FCOMI forms.
  const bool quiet = m < 0xF0;
  int c = kUnordered;
  if (empty(0) || empty(i)) stack_fault(false);
  else c = order(st(0), st(i), quiet);
  const uint32_t zf = 0x40, pf = 0x04, cf = 0x01;
  uint32_t bits = c == kUnordered ? zf | pf | cf : c == 0 ? zf : c < 0 ? cf : 0;
  // 8D5h covers OF, SF, ZF, AF, PF and CF. The flags are handed back even when an exception then
  // holds back the pop.
  e.eflags = (e.eflags & ~uint32_t(0x8D5)) | bits;
  e.eflags_written = true;
  if (e.opcode == 0xDF && !aborts()) pop();
}

void Fpu::examine() {
  const Float80 a = st(0);
  set_cc(kC1, a.sign());
  bool c3 = false, c2 = false, c0 = false;
  // Emptiness is tested before the contents, which would otherwise be classified as a live value;
  // C1 has taken their sign regardless.
  if (empty(0)) c3 = c0 = true;
  else if (a.is_unsupported()) {}
  else if (a.is_nan()) c0 = true;
  else if (a.is_inf()) c2 = c0 = true;
  else if (a.is_zero()) c3 = true;
  else if (a.is_denormal()) c3 = c2 = true;
  else c2 = true;
  set_cc(kC3, c3);
  set_cc(kC2, c2);
  set_cc(kC0, c0);
}

}  // namespace machine::x87
