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

void Kernel::get_break(Regs& r) {
  r.set_dl(break_flag_);
  r.ok();
}

void Kernel::set_break(Regs& r) {
  break_flag_ = r.dl() != 0;
  r.ok();
}

// Sets the flag from DL and answers the one it replaced.
void Kernel::swap_break(Regs& r) {
  bool old = break_flag_;
  break_flag_ = r.dl() != 0;
  r.set_dl(old);
  r.ok();
}

void Kernel::boot_drive(Regs& r) {
  r.set_dl(boot_drive_);
  r.ok();
}

// Revision 0, not in ROM or HMA.
void Kernel::true_version(Regs& r) {
  r.bx = uint16_t(kVersionMinor << 8 | kVersionMajor);
  r.dx = 0;
  r.ok();
}

void Kernel::set_psp(Regs& r) {
  set_current_psp(r.bx);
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

// 34h: ES:BX the InDOS count; the critical-error flag is the byte before it.
void Kernel::indos_address(Regs& r) {
  sda_known_ = true;
  r.es = dos_flags_.seg;
  r.bx = uint16_t(dos_flags_.off + 1);
}

// 37h: the switch character is '/' and stays so; devices need no \DEV\.
void Kernel::switch_char(Regs& r) {
  switch (r.al()) {
    case 0x00: r.set_dl('/'); r.set_al(0); break;
    case 0x01: r.set_al(0); break;
    case 0x02: r.set_dl(0xFF); r.set_al(0); break;
    case 0x03: r.set_al(0); break;
    default: r.set_al(0xFF); break;
  }
}

namespace {

struct ErrorInfo {
  uint16_t code;
  uint8_t error_class, action, locus;
};

// Class: 1 out of resource, 3 authorization, 7 application error, 8 not
// found, 9 bad format, 10 locked, 11 media, 12 already exists, 13 unknown.
// Action: 2 retry later, 3 ask the user, 4 abort, 5 exit at once.
// Locus: 1 unknown, 2 block device, 4 serial device, 5 memory.
constexpr ErrorInfo kErrors[] = {
    {0x00, 0, 0, 0},
    {0x01, 7, 4, 1},  {0x02, 8, 3, 2},  {0x03, 8, 3, 2},  {0x04, 1, 4, 1},  {0x05, 3, 3, 2},
    {0x06, 7, 4, 1},  {0x07, 7, 5, 5},  {0x08, 1, 4, 5},  {0x09, 7, 4, 5},  {0x0A, 7, 4, 1},
    {0x0B, 9, 3, 1},  {0x0C, 7, 4, 1},  {0x0D, 9, 4, 1},  {0x0F, 8, 3, 2},  {0x10, 3, 3, 2},
    {0x11, 13, 3, 2}, {0x12, 8, 3, 2},  {0x13, 11, 3, 2}, {0x15, 11, 3, 2}, {0x19, 11, 3, 2},
    {0x1D, 11, 3, 4}, {0x1E, 11, 3, 2}, {0x1F, 13, 4, 1}, {0x20, 10, 2, 2}, {0x21, 10, 2, 2},
    {0x50, 12, 3, 2}, {0x52, 1, 4, 2},  {0x53, 13, 4, 1},
};

}  // namespace

// 59h: the error of the last call that failed, with its class, suggested
// action and locus.
void Kernel::extended_error(Regs& r) {
  if (set_error_) {
    r.ax = set_error_->ax;
    r.bx = set_error_->bx;
    r.cx = set_error_->cx;
    r.dx = set_error_->dx;
    r.di = set_error_->di;
    r.es = set_error_->es;
    return r.set_flag(CF, false);
  }
  ErrorInfo info{last_error_, 13, 4, 1};
  for (const ErrorInfo& e : kErrors)
    if (e.code == last_error_) info = e;
  r.ax = last_error_;
  r.set_bh(info.error_class);
  r.set_bl(info.action);
  r.set_ch(info.locus);
  r.set_flag(CF, false);
}

}  // namespace machine
