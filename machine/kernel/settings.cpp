// Small INT 21h services: vectors, verify, version, the break flag, the PSP.
#include "machine/kernel/kernel.h"

namespace machine {

void Kernel::set_vector(Regs& r) {
  m_.set_vector(r.al(), {r.ds, r.dx});
  r.ok();
}

void Kernel::get_vector(Regs& r) {
  FarPtr v = m_.vector(r.al());
  r.es = v.seg;
  r.bx = v.off;
  r.ok();
}

void Kernel::set_verify(Regs& r) {
  verify_ = r.al() != 0;
  r.ok();
}

void Kernel::get_verify(Regs& r) {
  r.set_al(verify_);
  r.ok();
}

void Kernel::version(Regs& r) {
  r.set_bh(r.al() == 1 ? 0 : kOemQuillix);
  r.set_al(kVersionMajor);
  r.set_ah(kVersionMinor);
  r.set_bl(kQuillixMajor);
  r.set_ch(kQuillixMinor);
  r.set_cl(kQuillixPatch);
  r.ok();
}

void Kernel::break_and_boot(Regs& r) {
  switch (r.al()) {
    case 0x00: r.set_dl(break_flag_); break;
    case 0x01: break_flag_ = r.dl() != 0; break;
    case 0x02: {
      bool old = break_flag_;
      break_flag_ = r.dl() != 0;
      r.set_dl(old);
      break;
    }
    case 0x05: r.set_dl(boot_drive_); break;
    case 0x06:  // true version, revision 0, not in ROM or HMA
      r.bx = uint16_t(kVersionMinor << 8 | kVersionMajor);
      r.dx = 0;
      break;
    default: r.set_al(0xFF); break;
  }
  r.ok();
}

void Kernel::set_psp(Regs& r) {
  current_psp_ = r.bx;
  r.ok();
}

void Kernel::get_psp(Regs& r) {
  r.bx = current_psp_;
  r.ok();
}

// The last child's end, reported once.
void Kernel::child_status(Regs& r) {
  r.ax = uint16_t(uint8_t(last_exit_.kind) << 8 | last_exit_.code);
  last_exit_ = {};
  r.ok();
}

}  // namespace machine
