/*
 * Reads and edits a handle table in machine memory through the count and far pointer copied from
 * the PSP at construction; an object made before the table moves goes on using the old place.
 */
#include "machine/kernel/handles.h"

namespace machine {

HandleTable::HandleTable(Memory& mem, uint16_t psp) : mem_(mem) {
  if (psp == 0) return;  // no process yet: no handles
  count_ = mem.rw(psp, kJftCountOff);
  off_ = mem.rw(psp, kJftPtrOff);
  seg_ = mem.rw(psp, kJftPtrOff + 2);
  if (seg_ == 0 && off_ == 0) count_ = 0;
}

int HandleTable::get(int h) const {
  if (h < 0 || h >= count_) return -1;
  // The offset wraps at 64 KiB: a table at FFF0h has its entry 16 at offset 0.
  uint8_t s = mem_.rb(seg_, uint16_t(off_ + h));
  return s == 0xFF || s >= kSftSize ? -1 : s;
}

void HandleTable::set(int h, uint8_t sft) {
  if (h >= 0 && h < count_) mem_.wb(seg_, uint16_t(off_ + h), sft);
}

int HandleTable::free_slot() const {
  for (int h = 0; h < count_; ++h)
    if (mem_.rb(seg_, uint16_t(off_ + h)) == 0xFF) return h;
  return -1;
}

void init_handle_table(Memory& mem, uint16_t psp) {
  for (int h = 0; h < kDefaultHandles; ++h) mem.wb(psp, uint16_t(kJftOff + h), 0xFF);
  mem.ww(psp, kJftCountOff, kDefaultHandles);
  mem.ww(psp, kJftPtrOff, kJftOff);
  mem.ww(psp, kJftPtrOff + 2, psp);
}

}  // namespace machine
