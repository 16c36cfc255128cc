// Handle services beside reading and writing: record locks (5Ch), the size of
// a process's handle table (67h) and committing a file (68h, 6Ah).
#include <unistd.h>

#include <algorithm>

#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

// One user, no sharing: a lock or unlock on an open file always holds.
void FileSystem::lock_region(Regs& r) {
  OpenFile* f = handle_file(r.bx);
  if (!f) return r.fail(kErrBadHandle);
  if (r.al() > 1) return r.fail(kErrInvalidFunction);
  if (f->dev != Device::None) return r.fail(kErrInvalidFunction);
  r.ok();
}

void FileSystem::commit(Regs& r) {
  OpenFile* f = handle_file(r.bx);
  if (!f) return r.fail(kErrBadHandle);
  if (f->fd >= 0 && f->written) fsync(f->fd);
  r.ok();
}

// 67h: a table of BX handles. A table larger than the PSP's 20 moves to a
// memory block of the process (freed with it); open handles are carried over.
void FileSystem::set_handle_count(Regs& r) {
  Memory& mem = k_.mem();
  const uint16_t psp = k_.current_psp();
  HandleTable old(mem, psp);
  const uint16_t wanted = r.bx;
  int in_use = 0;
  for (int h = 0; h < old.size(); ++h)
    if (old.get(h) >= 0) in_use = h + 1;
  if (wanted < in_use) return r.fail(kErrTooManyOpen);
  std::vector<uint8_t> entries(std::max<int>(wanted, kDefaultHandles), 0xFF);
  for (int h = 0; h < old.size() && h < int(entries.size()); ++h) {
    int s = old.get(h);
    if (s >= 0) entries[h] = uint8_t(s);
  }
  FarPtr table{psp, kJftOff};
  if (wanted > kDefaultHandles) {
    uint16_t seg = 0;
    uint16_t paras = uint16_t((wanted + 15) / 16);
    if (uint16_t err = k_.arena().alloc(paras, psp, &seg)) return r.fail(err);
    table = {seg, 0};
  }
  mem.write(table.seg, table.off, entries.data(), entries.size());
  mem.ww(psp, kJftCountOff, uint16_t(entries.size()));
  mem.ww(psp, kJftPtrOff, table.off);
  mem.ww(psp, kJftPtrOff + 2, table.seg);
  r.ok();
}

}  // namespace machine
