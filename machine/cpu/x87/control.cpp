// The control instructions: FNINIT, FNCLEX, FLDCW, FNSTCW, FNSTSW, the
// environment (FNSTENV, FLDENV) and the whole state (FNSAVE, FRSTOR) in their
// 16- and 32-bit, real- and protected-mode layouts, and the 8087's FENI/FDISI
// and the 287's FSETPM.
#include "machine/cpu/x87/fpu.h"

namespace machine::x87 {

namespace {

// Eight registers of ten bytes.
constexpr unsigned kRegisterBytes = 80;

}  // namespace

// The 287 goes by its own mode, set by FSETPM, and not by the CPU's current one; later models
// follow the CPU.
bool Fpu::protected_layout(const Esc& e) const {
  if (model_ == FpuModel::i8087) return false;
  if (model_ == FpuModel::i80287) return pm_287_;
  return e.protected_mode;
}

uint16_t Fpu::loaded_control_word(uint16_t v) const {
  // The masks differ in bit 7, the 8087's interrupt mask. Bit 6 is forced to 1, so 03FFh stays
  // 03FFh on the 8087 and becomes 037Fh on later models.
  const uint16_t keep = model_ == FpuModel::i8087 ? 0x1FBF : 0x1F3F;
  return uint16_t((v & keep) | 0x40);
}

void Fpu::store_environment(const Esc& e, uint8_t* b) const {
  const bool pm = protected_layout(e);
  // The real-mode layout holds linear addresses: 1234h:0010h becomes 12350h, stored as 2350h in
  // field 3 and 1 in the top four bits of field 4, above the opcode.
  const uint32_t ip = pm ? fip_ : (uint32_t(fcs_) << 4) + fip_;
  const uint32_t dp = pm ? fdp_ : (uint32_t(fds_) << 4) + fdp_;
  uint32_t f[7] = {cw_, status_word(), tag_word()};
  if (pm) {
    f[3] = ip;
    // The 16-bit protected layout has no room for the opcode, so it is left out there.
    f[4] = e.op32 ? uint32_t(fop_) << 16 | fcs_ : fcs_;
    f[5] = dp;
    f[6] = fds_;
  } else {
    f[3] = ip & 0xFFFF;
    f[4] = (ip >> 16) << 12 | fop_;
    f[5] = dp & 0xFFFF;
    f[6] = (dp >> 16) << 12;
  }
  if (e.op32) {
    for (int i = 0; i < 3; ++i) f[i] |= 0xFFFF0000;
    if (pm) f[6] |= 0xFFFF0000;
    for (int i = 0; i < 7; ++i) put_little(b + 4 * i, f[i], 4);
  } else {
    for (int i = 0; i < 7; ++i) put_little(b + 2 * i, f[i] & 0xFFFF, 2);
  }
}

void Fpu::load_environment(const Esc& e, const uint8_t* b) {
  const unsigned w = e.op32 ? 4 : 2;
  auto field = [&](int i) { return uint32_t(little(b + w * i, w)); };
  cw_ = loaded_control_word(uint16_t(field(0)));
  const uint16_t sw = uint16_t(field(1));
  // The stack top lives in top_ and not in sw_, so bits 11 to 13 are taken out here and kept
  // separately.
  sw_ = sw & uint16_t(~0x3800);
  top_ = sw >> 11 & 7;
  const uint16_t tw = uint16_t(field(2));
  empty_ = 0;
  // Tags go by physical register, and just the value 3, empty, is recorded; the other three mean
  // in use.
  for (int p = 0; p < 8; ++p)
    if ((tw >> (2 * p) & 3) == 3) empty_ |= uint8_t(1 << p);
  if (protected_layout(e)) {
    fip_ = field(3);
    fcs_ = uint16_t(field(4));
    if (e.op32) fop_ = uint16_t(field(4) >> 16 & 0x7FF);
    fdp_ = field(5);
    fds_ = uint16_t(field(6));
  } else {
    fip_ = (field(3) & 0xFFFF) | (field(4) >> 12) << 16;
    fop_ = uint16_t(field(4) & 0x7FF);
    fdp_ = (field(5) & 0xFFFF) | (field(6) >> 12) << 16;
    // The linear address is now wholly in the offset, so zero segments make store_environment
    // write the same address back.
    fcs_ = fds_ = 0;
  }
}

void Fpu::control(Esc& e) {
  uint8_t b[28 + kRegisterBytes];
  const unsigned env_bytes = e.op32 ? 28 : 14;
  if (e.modrm >= 0xC0) {
    switch (e.modrm) {
      case 0xE0:
        if (e.opcode == 0xDF) {  // FNSTSW AX, new with the 287
          if (model_ == FpuModel::i8087) break;
          e.ax = status_word();
          e.ax_written = true;
        } else if (model_ == FpuModel::i8087) {  // FNENI
          cw_ &= uint16_t(~0x80);
        }
        break;
      case 0xE1:  // FNDISI
        if (model_ == FpuModel::i8087) cw_ |= 0x80;
        break;
      // TOP needs no place in this mask, as sw_ does not hold it.
      case 0xE2: sw_ &= 0x4700; break;  // FNCLEX: the condition codes stay
      case 0xE3: init(); break;
      case 0xE4:  // FSETPM
        if (model_ == FpuModel::i80287) pm_287_ = true;
        break;
    }
    return;
  }
  const int r = e.modrm >> 3 & 7;
  switch (e.opcode << 3 | r) {
    case 0xD9 << 3 | 4:  // FLDENV
      e.mem->read(0, b, env_bytes);
      return load_environment(e, b);
    case 0xD9 << 3 | 5:  // FLDCW
      e.mem->read(0, b, 2);
      cw_ = loaded_control_word(uint16_t(little(b, 2)));
      return;
    case 0xD9 << 3 | 6:  // FNSTENV, then every exception masked
      // Stored before the masks are set, so the image keeps the control word the program had.
      store_environment(e, b);
      e.mem->write(0, b, env_bytes);
      cw_ |= 0x3F;
      return;
    case 0xD9 << 3 | 7:  // FNSTCW
      put_little(b, cw_, 2);
      return e.mem->write(0, b, 2);
    case 0xDD << 3 | 4:  // FRSTOR
      e.mem->read(0, b, env_bytes + kRegisterBytes);
      // This must precede the register loop: phys(i) depends on the top_ loaded here, because the
      // image holds the registers in stack order from ST(0).
      load_environment(e, b);
      for (int i = 0; i < 8; ++i) {
        const uint8_t* p = b + env_bytes + 10 * i;
        regs_[phys(i)] = {little(p, 8), uint16_t(little(p + 8, 2))};
      }
      return;
    case 0xDD << 3 | 6:  // FNSAVE, then FNINIT
      store_environment(e, b);
      for (int i = 0; i < 8; ++i) {
        uint8_t* p = b + env_bytes + 10 * i;
        put_little(p, regs_[phys(i)].sig, 8);
        put_little(p + 8, regs_[phys(i)].se, 2);
      }
      e.mem->write(0, b, env_bytes + kRegisterBytes);
      // Last, since the image in b has to be built from the state that init resets.
      return init();
    case 0xDD << 3 | 7:  // FNSTSW m16
      put_little(b, status_word(), 2);
      return e.mem->write(0, b, 2);
    default: return;  // DD /5: reserved
  }
}

}  // namespace machine::x87
