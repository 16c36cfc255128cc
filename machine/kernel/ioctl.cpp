// IOCTL (44h): device information, input and output status, drive queries,
// a function a sub-function.
// Drives are fixed, local, and each has one letter.
#include <sys/stat.h>

#include <algorithm>

#include "machine/kernel/console.h"
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

// The handle in BX, or nullptr and the call failed.
OpenFile* FileSystem::ioctl_handle(Regs& r) {
  OpenFile* f = handle_file(r.bx);
  if (!f) r.fail(kErrBadHandle);
  return f;
}

// The drive in BL (0 the current one) exists; otherwise the call failed.
bool FileSystem::ioctl_drive(Regs& r) {
  uint8_t d = r.bl() ? uint8_t(r.bl() - 1) : cur_drive_;
  if (!drive(d)) r.fail(kErrInvalidDrive);
  return drive(d) != nullptr;
}

void FileSystem::device_info(Regs& r) {
  OpenFile* f = ioctl_handle(r);
  if (!f) return;
  if (f->dev == Device::None) {
    r.dx = uint16_t(f->drive | (f->written ? 0 : 0x40));
  } else {
    r.dx = uint16_t(device_info_word(f->dev) | (f->raw ? 0x20 : 0));
    if (f->dev == Device::Con && k_.console().input_ended()) r.dx &= ~0x40;
  }
  r.ax = r.dx;
  r.ok();
}

// Of a device, only binary (raw) mode can be set.
void FileSystem::set_device_info(Regs& r) {
  OpenFile* f = ioctl_handle(r);
  if (!f) return;
  if (r.dx & 0xFF00) return r.fail(kErrInvalidFunction);
  if (f->dev != Device::None) f->raw = r.dx & 0x20;
  r.ok();
}

void FileSystem::input_status(Regs& r) {
  OpenFile* f = ioctl_handle(r);
  if (!f) return;
  r.set_al(input_ready(*f) ? 0xFF : 0x00);
  r.ok();
}

void FileSystem::output_status(Regs& r) {
  OpenFile* f = ioctl_handle(r);
  if (!f) return;
  r.set_al(f->dev != Device::None && device_unattached(f->dev) ? 0x00 : 0xFF);
  r.ok();
}

void FileSystem::removable(Regs& r) {
  if (!ioctl_drive(r)) return;
  r.ax = 1;  // fixed medium
  r.ok();
}

void FileSystem::remote_drive(Regs& r) {
  if (!ioctl_drive(r)) return;
  r.dx = 0;  // local
  r.ok();
}

void FileSystem::remote_handle(Regs& r) {
  if (!ioctl_handle(r)) return;
  r.dx = 0;  // local
  r.ok();
}

// 440Eh and 440Fh: each drive has one letter, so there is none to name.
void FileSystem::logical_drive(Regs& r) {
  if (!ioctl_drive(r)) return;
  r.set_al(0);
  r.ok();
}

// The sub-functions without a row: 02h-05h (control data) name a handle that
// is looked at first; the rest do not exist.
void FileSystem::other_ioctl(Regs& r) {
  if (r.al() <= 0x07 && !ioctl_handle(r)) return;
  r.fail(kErrInvalidFunction);
}

bool FileSystem::input_ready(const OpenFile& f) {
  if (f.dev == Device::Con) return k_.console().input_ready();
  if (f.dev != Device::None) return false;
  struct stat st;
  return fstat(f.fd, &st) == 0 && f.pos < std::min<uint64_t>(st.st_size, 0xFFFFFFFF);
}

}  // namespace machine
