// Decoding of D8h-DFh into the units by concern, and what every instruction
// shares: the exception flags, ES, and the last instruction pointers.
#include "machine/cpu/x87/fpu.h"

namespace machine::x87 {

namespace {

bool is_memory(uint8_t modrm) { return modrm < 0xC0; }
int reg_field(uint8_t modrm) { return modrm >> 3 & 7; }

// The control instructions: they leave the last instruction pointers alone.
bool is_control(uint8_t op, uint8_t modrm) {
  const int r = reg_field(modrm);
  if (is_memory(modrm)) return (op == 0xD9 && r >= 4) || (op == 0xDD && (r == 4 || r >= 6));
  return (op == 0xDB && modrm >= 0xE0 && modrm <= 0xE4) || (op == 0xDF && modrm == 0xE0);
}

}  // namespace

// Narrower than is_control: loading the control word, the environment or the whole state counts as
// control there, yet it waits.
bool waits(uint8_t op, uint8_t modrm) {
  const int r = reg_field(modrm);
  if (is_memory(modrm)) return !((op == 0xD9 && (r == 6 || r == 7)) || (op == 0xDD && (r == 6 || r == 7)));
  return !((op == 0xDB && modrm >= 0xE0 && modrm <= 0xE3) || (op == 0xDF && modrm == 0xE0));
}

// Tags are worked out from the registers' contents on each call; only emptiness is stored. Fields
// go by physical register, not by ST(i): with TOP at 7 and 1.0 in ST(0) as the sole full register,
// the word is 0x3FFF.
uint16_t Fpu::tag_word() const {
  uint16_t tw = 0;
  for (int p = 0; p < 8; ++p) {
    const Float80 v = regs_[p];
    int tag = 0;
    if (empty_ >> p & 1) tag = 3;
    else if (v.is_zero()) tag = 1;
    else if (v.exp() == Float80::kMaxExp || v.exp() == 0 || !v.integer_bit()) tag = 2;
    tw = uint16_t(tw | tag << (2 * p));
  }
  return tw;
}

void Fpu::init() {
  // The two values differ in bit 7, the 8087's interrupt mask, which execute() tests before it
  // reports an exception.
  cw_ = model_ == FpuModel::i8087 ? 0x03FF : 0x037F;
  sw_ = 0;
  top_ = 0;
  // The registers keep their contents and are only marked empty.
  empty_ = 0xFF;
  fop_ = fcs_ = fds_ = 0;
  fip_ = fdp_ = 0;
}

bool Fpu::special_operand(Float80 a, Float80& out) {
  if (a.is_unsupported()) {
    flags_ |= kInvalid;
    out = Float80::indefinite();
    return true;
  }
  if (a.is_nan()) {
    if (a.is_snan()) flags_ |= kInvalid;
    out = quieted(a);
    return true;
  }
  if (a.is_denormal()) flags_ |= kDenormal;
  return false;
}

bool Fpu::special_operands(Float80 a, Float80 b, Float80& out, uint16_t b_flags) {
  if (a.is_unsupported() || b.is_unsupported()) {
    flags_ |= kInvalid;
    out = Float80::indefinite();
    return true;
  }
  if (a.is_nan() || b.is_nan()) {
    // The value is still a NaN with this bit cleared, since a signaling one has a lower fraction
    // bit set.
    if (b_flags & kInvalid) b.sig &= ~(1ull << 62);  // b was signaling before its load
    if (a.is_snan() || b.is_snan()) flags_ |= kInvalid;
    out = propagate_nan(a, b);
    return true;
  }
  // A denormal single or double is normalized on loading, so only b_flags still tells of it.
  if (a.is_denormal() || b.is_denormal() || (b_flags & kDenormal)) flags_ |= kDenormal;
  return false;
}

bool Fpu::execute(Esc& e) {
  // Kept so that an exception is reported once, by the instruction that turned ES on, and not
  // again by later ones.
  const bool was_pending = error_pending();
  // What an operand's fault puts back: the instruction is to run again.
  const uint16_t sw_before = sw_, fop_before = fop_, fcs_before = fcs_, fds_before = fds_;
  const uint32_t fip_before = fip_, fdp_before = fdp_;
  flags_ = 0;
  if (!is_control(e.opcode, e.modrm)) {
    // C1 is cleared unless the instruction says otherwise; FNOP, FCMOVcc and
    // FCOMI keep it.
    const bool db_df = e.opcode == 0xDB || e.opcode == 0xDF;
    const bool keeps_c1 = (e.opcode == 0xD9 && e.modrm == 0xD0) ||
                          ((e.opcode == 0xDA || e.opcode == 0xDB) && e.modrm >= 0xC0 && e.modrm < 0xE0) ||
                          (db_df && e.modrm >= 0xE8 && e.modrm < 0xF8);
    if (!keeps_c1) sw_ &= uint16_t(~kC1);
    // Eleven bits: the low three of the opcode above the ModR/M byte, so D9 C0 gives 0x1C0.
    fop_ = uint16_t((e.opcode & 7) << 8 | e.modrm);
    fcs_ = e.cs;
    fip_ = e.ip;
    if (is_memory(e.modrm)) {
      fds_ = e.ds;
      fdp_ = e.ea;
    }
  }
  try {
    if (is_memory(e.modrm)) memory_form(e);
    else register_form(e);
  } catch (...) {
    // Only the status word and the pointers are put back. The registers, TOP and the control word
    // are not saved here, so a handler must be done with the memory accesses that can fault before
    // it changes them.
    sw_ = sw_before;
    fop_ = fop_before, fcs_ = fcs_before, fds_ = fds_before;
    fip_ = fip_before, fdp_ = fdp_before;
    throw;
  }
  sw_ |= flags_ & 0x7F;
  // ES follows the current masks, so loading a control word or clearing flags can turn it on or
  // off. With ZE raised and a control word of 0x037B, bit 0x04 is unmasked and both ES and the
  // busy bit are set. SF has no mask bit of its own and is left out.
  if (sw_ & ~cw_ & 0x3F) sw_ |= kEs | kBusy;
  else sw_ &= uint16_t(~(kEs | kBusy));
  if (!error_pending() || was_pending) return false;
  return !(model_ == FpuModel::i8087 && (cw_ & 0x80));
}

void Fpu::memory_form(Esc& e) {
  const int r = reg_field(e.modrm);
  switch (e.opcode) {
    case 0xD8: case 0xDA: case 0xDC: case 0xDE: arith_memory(e); break;
    case 0xD9: if (r < 4) load_store(e); else control(e); break;
    case 0xDD: if (r < 4) load_store(e); else control(e); break;
    default: load_store(e); break;  // DB, DF
  }
}

// An encoding that matches no branch does nothing here, though execute() has already recorded it
// in the last instruction pointers.
void Fpu::register_form(Esc& e) {
  const uint8_t m = e.modrm;
  switch (e.opcode) {
    case 0xD8: case 0xDC: case 0xDE: arith_register(e); break;
    case 0xD9:
      // The order of the tests matters: F6 and F7 would otherwise fall through to transcendental,
      // and E4 and E5 would be caught by the range below F0.
      if (m < 0xE0 || m == 0xF6 || m == 0xF7) stack_op(e);
      else if (m == 0xE4 || m == 0xE5) compare_op(e);
      else if (m < 0xF0 || m == 0xF4 || m == 0xFA || m == 0xFC || m == 0xFD) unary(m);
      else transcendental(m);
      break;
    case 0xDA:
      if (m < 0xE0) conditional_move(e);
      else if (m == 0xE9 && model_ >= FpuModel::i80387) compare_op(e);
      break;
    case 0xDB:
      if (m < 0xE0) conditional_move(e);
      else if (m <= 0xE4) control(e);
      else if (m >= 0xE8 && m < 0xF8) compare_op(e);
      break;
    case 0xDD:
      if (m < 0xE0) stack_op(e);
      else if (m < 0xF0) compare_op(e);
      break;
    case 0xDF:
      if (m < 0xE0) stack_op(e);
      else if (m == 0xE0) control(e);
      else if (m >= 0xE8 && m < 0xF8) compare_op(e);
      break;
  }
}

}  // namespace machine::x87
