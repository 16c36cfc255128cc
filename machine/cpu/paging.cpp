// The page walk. A hit in the TLB translates with a compare; a miss reads
// the directory entry and the table entry, checks them as the access asks,
// sets their accessed bits (and the table entry's dirty bit for a write) as
// the processor does, and keeps the translation. A fault sets CR2 and raises
// #PF with its error code before the access has changed anything.
#include "machine/cpu/core.h"

namespace machine {

namespace {

uint32_t read32(const Core& c, uint32_t a) {
  a = c.physical(a);
  if (a + 4 > c.mem.size()) return 0;  // no RAM: an entry that is not present
  const uint8_t* p = c.ram + c.mem.offset(a);  // an entry lies in one page
  return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}
void set_bits(Core& c, uint32_t a, uint32_t entry, uint32_t bits) {
  if ((entry & bits) == bits) return;
  a = c.physical(a);
  if (a + 4 > c.mem.size()) return;
  a = c.mem.offset(a);
  for (unsigned i = 0; i < 4; ++i) c.store8(a + i, uint8_t((entry | bits) >> (8 * i)));
}

}  // namespace

uint32_t Core::translate(uint32_t linear, bool write, bool user) {
  const uint32_t page = linear >> 12;
  Tlb::Entry& e = tlb.slot(page);
  if (e.page == page && (!user || e.user) && (!write || (e.dirty && (e.writable || (!user && !(sys.cr0 & kWP))))))
    [[likely]]
    return e.frame | (linear & 0xFFF);
  const int32_t error = (write ? kPfWrite : 0) | (user ? kPfUser : 0);
  const auto fault = [&](int32_t bits) {
    sys.cr2 = linear;
    throw Fault{kPageFault, error | bits};
  };
  const uint32_t dir_at = (sys.cr3 & 0xFFFFF000) + (linear >> 22) * 4;
  const uint32_t dir = read32(*this, dir_at);
  if (!(dir & kPagePresent)) fault(0);
  const uint32_t table_at = (dir & 0xFFFFF000) + ((linear >> 12) & 0x3FF) * 4;
  const uint32_t entry = read32(*this, table_at);
  if (!(entry & kPagePresent)) fault(0);
  const bool user_ok = dir & entry & kPageUser, writable = dir & entry & kPageWritable;
  if (user && !user_ok) fault(kPfPresent);
  // Ring 0 writes to read-only pages unless CR0.WP (486) says no.
  if (write && !writable && (user || (sys.cr0 & kWP))) fault(kPfPresent);
  set_bits(*this, dir_at, dir, kPageAccessed);
  set_bits(*this, table_at, entry, kPageAccessed | (write ? uint32_t(kPageDirty) : 0u));
  e = {page, entry & 0xFFFFF000, user_ok, writable, write || (entry & kPageDirty)};
  return e.frame | (linear & 0xFFF);
}

}  // namespace machine
