// DOS's own data and the calls of networks that this DOS has none of: the
// swappable data area (5D06h) kept up to date, the server's calls (5D00h)
// and extended error (5D0Ah), the machine name (5E00h, 5E01h), the
// redirection list (5F02h, empty), the DBCS lead-byte table (6300h, empty)
// and a BPB made a drive parameter block (53h).
#include <algorithm>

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
  const FarPtr dta = fs_->dta();
  const uint16_t exit = uint16_t(uint16_t(last_exit_.kind) << 8 | last_exit_.code);
  const std::array<uint64_t, 2> now = {
      uint64_t(last_error_) | uint64_t(current_psp_) << 16 | uint64_t(dta.off) << 32 | uint64_t(dta.seg) << 48,
      uint64_t(exit) | uint64_t(fs_->current_drive()) << 16 | uint64_t(break_flag_) << 24 |
          uint64_t(set_error_.has_value()) << 32};
  if (now == sda_shows_) return;
  sda_shows_ = now;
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
  w(kDta, dta.off);
  w(kDta + 2, dta.seg);
  w(kSdaPsp, current_psp_);
  w(kReturnCode, exit);
  b(kDrive, fs_->current_drive());
  b(kBreak, break_flag_);
}

// DS:SI the area, CX the bytes to swap while in DOS, DX those always swapped.
void Kernel::swappable_data_area(Regs& r) {
  sda_known_ = true;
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
  sda_shows_ = {~0ull, ~0ull};
  r.ok();
}

// 5D00h: DS:DX -> a parameter list of AX BX CX DX SI DI DS ES, reserved,
// machine, PSP. The call it holds is made with its registers in place of
// the caller's; there is one machine, so its number and the PSP change
// nothing. A list that holds 5D00h itself would call itself for ever: it
// is left alone, and 5D00h answers as a server call this DOS has not.
void Kernel::server_call(Regs& r) {
  auto word = [&, ds = r.ds, dx = r.dx](int i) { return mem().rw(ds, uint16_t(dx + i * 2)); };
  if (word(0) == 0x5D00) return;
  r.ax = word(0), r.bx = word(1), r.cx = word(2), r.dx = word(3);
  r.si = word(4), r.di = word(5), r.ds = word(6), r.es = word(7);
}

// 5E00h: DS:DX -> 16 bytes for the name (15 blank-padded and a NUL); CH
// nonzero when a name was set, CL its NetBIOS number.
void Kernel::get_machine_name(Regs& r) {
  mem().write(r.ds, r.dx, machine_name_.name, sizeof machine_name_.name);
  r.set_ch(machine_name_.valid);
  r.set_cl(machine_name_.netbios);
  r.ok();
}

// 5E01h: CH 0 takes the name back, else DS:DX -> the name to set, CL its number.
void Kernel::set_machine_name(Regs& r) {
  machine_name_ = MachineName{};
  if (r.ch()) {
    machine_name_.valid = r.ch();
    machine_name_.netbios = r.cl();
    mem().read(r.ds, r.dx, machine_name_.name, 15);
    machine_name_.name[15] = 0;
  }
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

// DS:SI -> a BIOS parameter block (as at offset 0Bh of a boot sector), ES:BP
// -> the drive parameter block to fill in from it; its drive and unit
// bytes and the fields DOS keeps at run time are left as they are.
void Kernel::translate_bpb(Regs& r) {
  Memory& mm = mem();
  auto bw = [&](uint16_t at) { return mm.rw(r.ds, uint16_t(r.si + at)); };
  auto bb = [&](uint16_t at) { return mm.rb(r.ds, uint16_t(r.si + at)); };
  auto w = [&](uint16_t at, uint16_t v) { mm.ww(r.es, uint16_t(r.bp + at), v); };
  auto b = [&](uint16_t at, uint8_t v) { mm.wb(r.es, uint16_t(r.bp + at), v); };
  const uint16_t bps = bw(0), reserved = bw(3), root = bw(6), per_fat = bw(0x0B);
  const uint8_t spc = bb(2), fats = bb(5);
  const uint32_t total = bw(8) ? bw(8) : uint32_t(bw(0x15)) | uint32_t(bw(0x17)) << 16;
  const uint32_t dir = reserved + uint32_t(fats) * per_fat;
  const uint32_t data = dir + (bps ? (uint32_t(root) * 32 + bps - 1) / bps : 0);
  uint8_t shift = 0;
  while (shift < 7 && (1u << shift) < spc) ++shift;
  w(0x02, bps);
  b(0x04, uint8_t(spc ? spc - 1 : 0));
  b(0x05, shift);
  w(0x06, reserved);
  b(0x08, fats);
  w(0x09, root);
  w(0x0B, uint16_t(std::min<uint32_t>(data, 0xFFFF)));
  w(0x0D, uint16_t(std::min<uint32_t>(spc && total > data ? (total - data) / spc + 1 : 1, 0xFFFF)));
  w(0x0F, per_fat);
  w(0x11, uint16_t(std::min<uint32_t>(dir, 0xFFFF)));
  b(0x17, bb(0x0A));
  b(0x18, 0xFF);  // not accessed yet
  w(0x1D, 0);
  w(0x1F, 0xFFFF);  // free clusters not known
}

}  // namespace machine
