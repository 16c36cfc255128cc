/*
 * Hands out slots of a 256-entry table and edits the descriptors in them. The descriptors live in
 * emulated memory at at_, while used_ tracks the taken slots outside it. Base and limit edits read
 * all eight bytes, change some and write them back through the raw set. get, set and free do not
 * check the index, so it has to come from slot() or one of the takes.
 */
#include "machine/dpmi/ldt.h"

namespace machine {

int Ldt::slot(uint16_t selector) const {
  const int index = selector >> 3;
  if (!(selector & 4) || index >= kEntries || !used_[size_t(index)]) return -1;
  return index;
}

int Ldt::take(int count) {
  if (count <= 0) return -1;
  for (int first = kSpecific; first + count <= kEntries; ++first) {
    int n = 0;
    while (n < count && !used_[size_t(first + n)]) ++n;
    if (n == count) {
      for (int i = first; i < first + count; ++i) take_at(i);
      return first;
    }
    // Slot first + n is the taken one, so ++first resumes just past it: with 16 and 17 free and 18
    // taken, a search for three goes on at 19.
    first += n;
  }
  return -1;
}

bool Ldt::take_specific(int index) {
  if (index <= 0 || index >= kSpecific || used_[size_t(index)]) return false;
  take_at(index);
  return true;
}

void Ldt::take_at(int index) {
  used_[size_t(index)] = true;
  set(index, 0, 0, kData);
}

void Ldt::free(int index) {
  used_[size_t(index)] = false;
  fixed[size_t(index)] = false;
  set(index, RawEntry{});
}

RawEntry Ldt::get(int index) const {
  RawEntry e;
  for (int i = 0; i < 8; ++i) e.b[i] = mem_->read8(at_ + uint32_t(index) * 8 + uint32_t(i));
  return e;
}

void Ldt::set(int index, const RawEntry& e) {
  for (int i = 0; i < 8; ++i) mem_->write8(at_ + uint32_t(index) * 8 + uint32_t(i), e.b[i]);
}

void Ldt::set(int index, uint32_t base, uint32_t limit, uint8_t rights, bool big) {
  RawEntry e;
  e.b[5] = rights;
  if (big) e.b[6] = 0x40;
  set(index, e);
  set_base(index, base);
  set_limit(index, limit);
}

void Ldt::set_base(int index, uint32_t base) {
  RawEntry e = get(index);
  e.b[2] = uint8_t(base), e.b[3] = uint8_t(base >> 8), e.b[4] = uint8_t(base >> 16), e.b[7] = uint8_t(base >> 24);
  set(index, e);
}

void Ldt::set_limit(int index, uint32_t limit) {
  RawEntry e = get(index);
  const bool pages = limit > 0xFFFFF;
  if (pages) limit >>= 12;
  e.b[0] = uint8_t(limit), e.b[1] = uint8_t(limit >> 8);
  // Bits 4-6 stay as they were. A limit of 0x1FFFFF is stored as 0x1FF with bit 7 set.
  e.b[6] = uint8_t((e.b[6] & 0x70) | (pages ? 0x80 : 0) | (limit >> 16 & 0x0F));
  set(index, e);
}

}  // namespace machine
