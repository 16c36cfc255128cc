// IOCTL (44h): device information, input and output status, drive queries.
// Drives are fixed, local, and each has one letter.
#include <sys/stat.h>

#include <algorithm>

#include "machine/kernel/console.h"
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

void FileSystem::ioctl(Regs& r) {
  uint8_t sub = r.al();
  if (sub == 0x08 || sub == 0x09 || sub == 0x0E || sub == 0x0F) {
    uint8_t d = r.bl() ? uint8_t(r.bl() - 1) : cur_drive_;
    if (!drive(d)) return r.fail(kErrInvalidDrive);
    if (sub == 0x08) r.ax = 1;       // fixed medium
    else if (sub == 0x09) r.dx = 0;  // local drive
    else r.set_al(0);                // the only letter of its drive
    return r.ok();
  }
  if (sub == 0x0B) return r.ok();  // sharing retries: nothing is shared
  if (sub > 0x07 && sub != 0x0A) return r.fail(kErrInvalidFunction);
  OpenFile* f = handle_file(r.bx);
  if (!f) return r.fail(kErrBadHandle);
  switch (sub) {
    case 0x00:
      if (f->dev == Device::None) {
        r.dx = uint16_t(f->drive | (f->written ? 0 : 0x40));
      } else {
        r.dx = uint16_t(device_info_word(f->dev) | (f->raw ? 0x20 : 0));
        if (f->dev == Device::Con && k_.console().input_ended()) r.dx &= ~0x40;
      }
      r.ax = r.dx;
      return r.ok();
    case 0x01:  // of a device, only binary (raw) mode can be set
      if (r.dx & 0xFF00) return r.fail(kErrInvalidFunction);
      if (f->dev != Device::None) f->raw = r.dx & 0x20;
      return r.ok();
    case 0x06:
      r.set_al(input_ready(*f) ? 0xFF : 0x00);
      return r.ok();
    case 0x07:
      r.set_al(f->dev != Device::None && device_unattached(f->dev) ? 0x00 : 0xFF);
      return r.ok();
    case 0x0A:
      r.dx = 0;
      return r.ok();
    default:
      return r.fail(kErrInvalidFunction);
  }
}

bool FileSystem::input_ready(const OpenFile& f) {
  if (f.dev == Device::Con) return k_.console().input_ready();
  if (f.dev != Device::None) return false;
  struct stat st;
  return fstat(f.fd, &st) == 0 && f.pos < std::min<uint64_t>(st.st_size, 0xFFFFFFFF);
}

}  // namespace machine
