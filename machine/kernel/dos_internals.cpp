// DOS's own data and the calls of networks that this DOS has none of: the
// swappable data area (5D06h) kept up to date, the extended error that a
// server sets (5D0Ah), the redirection list (5F02h, empty) and the DBCS
// lead-byte table (6300h, empty).
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {
// Offsets in the swappable data area.
constexpr uint16_t kLocus = 0x03, kErrorCode = 0x04, kAction = 0x06, kClass = 0x07, kErrorPtr = 0x08,
                   kDta = 0x0C, kReturnCode = 0x14, kDrive = 0x16, kBreak = 0x17;
}  // namespace

void Kernel::sync_sda() {
  Memory& mm = mem();
  auto w = [&](uint16_t at, uint16_t v) { mm.ww(sda_.seg, uint16_t(sda_.off + at), v); };
  auto b = [&](uint16_t at, uint8_t v) { mm.wb(sda_.seg, uint16_t(sda_.off + at), v); };
  Regs e;
  extended_error(e);
  w(kErrorCode, e.ax);
  b(kAction, e.bl());
  b(kClass, e.bh());
  b(kLocus, e.ch());
  w(kErrorPtr, e.di);
  w(kErrorPtr + 2, e.es);
  const FarPtr dta = fs_->dta();
  w(kDta, dta.off);
  w(kDta + 2, dta.seg);
  w(kSdaPsp, current_psp_);
  w(kReturnCode, uint16_t(uint16_t(last_exit_.kind) << 8 | last_exit_.code));
  b(kDrive, fs_->current_drive());
  b(kBreak, break_flag_);
}

// DS:SI the area, CX the bytes to swap while in DOS, DX those always swapped.
void Kernel::swappable_data_area(Regs& r) {
  sync_sda();
  r.ds = sda_.seg;
  r.si = sda_.off;
  r.cx = kSdaBytes;
  r.dx = kSdaAlwaysSwapped;
  r.ok();
}

// DS:DX -> a parameter list of AX BX CX DX SI DI DS ES, reserved, machine, PSP:
// what 59h answers next.
void Kernel::set_extended_error(Regs& r) {
  auto word = [&](int i) { return mem().rw(r.ds, uint16_t(r.dx + i * 2)); };
  last_error_ = word(0);
  set_error_ = SetError{word(0), word(1), word(2), word(3), word(5), word(7)};
  r.ok();
}

// No redirections: the list is empty from its first entry on.
void Kernel::redirection_entry(Regs& r) { r.fail(kErrNoMoreFiles); }

void Kernel::dbcs_table(Regs& r) {
  r.ds = dbcs_table_.seg;
  r.si = uint16_t(dbcs_table_.off + 2);  // past the size word that 6507h shows
  r.set_al(0);
  r.ok();
}

}  // namespace machine
