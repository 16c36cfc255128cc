// INT 31h 0100h-0102h (DOS memory with selectors over it), 0500h-0503h
// (linear blocks of extended memory) and 0600h-0604h (locking: nothing pages).
#include <algorithm>
#include <vector>

#include "machine/dpmi/dpmi_host.h"

namespace machine {

namespace {

constexpr uint16_t kNoDescriptor = 0x8011, kNoLinear = 0x8012, kNoPhysical = 0x8013, kInvalidValue = 0x8021,
                   kInvalidSelector = 0x8022, kInvalidHandle = 0x8023;
constexpr uint32_t kPageKb = 4;

// Selectors over a DOS block: one per 64 KiB, the last to the block's end.
void tile(Ldt& ldt, int slot, int count, uint16_t segment, uint16_t paragraphs) {
  for (int i = 0; i < count; ++i) {
    // For 0x1800 paragraphs (0x18000 bytes) the first selector gets limit 0xFFFF and the second,
    // with 0x8000 bytes left, 0x7FFF.
    const uint32_t left = (uint32_t(paragraphs) << 4) - uint32_t(i) * 0x10000;
    ldt.set(slot + i, (uint32_t(segment) << 4) + uint32_t(i) * 0x10000, std::min<uint32_t>(left, 0x10000) - 1, Ldt::kData);
  }
}
// 0x1000 paragraphs make 64 KiB, so 0x1000 needs one selector and 0x1001 needs two; zero
// paragraphs still get one.
int tiles(uint16_t paragraphs) { return std::max(1, (paragraphs + 0xFFF) >> 12); }

}  // namespace

bool DpmiHost::dos_memory(Regs& r) {
  if (r.ax < 0x0100 || r.ax > 0x0102) return false;
  Client& c = client();
  // Only the first selector of a block names it; a later one of the same block fails as invalid.
  auto block = std::find_if(c.dos.begin(), c.dos.end(), [&](const DosBlock& b) { return Ldt::selector(b.slot) == r.dx; });
  if (r.ax != 0x0100 && block == c.dos.end()) return r.fail(kInvalidSelector), true;
  Regs x;
  switch (r.ax) {
    case 0x0100: {
      const int count = tiles(r.bx);
      // The selectors are taken before DOS is asked, so running out of them leaves no DOS block
      // behind. If DOS refuses, they are freed again and its BX, the largest block available, goes
      // back to the client.
      const int slot = c.ldt.take(count);
      if (slot < 0) return r.fail(kNoDescriptor), true;
      x.ax = 0x4800, x.bx = r.bx;
      if (!real_mode_dos(0x21, x)) {
        for (int i = 0; i < count; ++i) c.ldt.free(slot + i);
        r.bx = x.bx;
        return r.fail(x.ax), true;
      }
      tile(c.ldt, slot, count, x.ax, r.bx);
      // Marked fixed, these selectors are refused by 0001h and by the calls that change a
      // descriptor, so they keep matching the DOS block until 0101h or 0102h frees them.
      for (int i = 0; i < count; ++i) c.ldt.fixed[size_t(slot + i)] = true;
      c.dos.push_back({x.ax, r.bx, slot, count});
      r.ax = x.ax, r.dx = Ldt::selector(slot);
      return true;
    }
    case 0x0101:
      x.ax = 0x4900, x.es = block->segment;
      if (!real_mode_dos(0x21, x)) return r.fail(x.ax), true;
      // The selectors go only once DOS has released the memory; if it refuses, block and selectors
      // stay as they were.
      for (int i = 0; i < block->count; ++i) c.ldt.free(block->slot + i);
      c.dos.erase(block);
      return true;
    case 0x0102: {
      const int count = tiles(r.bx);
      // Checked before DOS resizes anything, so a failure changes nothing. A block of one selector
      // at slot 20 that grows to three needs 21 and 22 free. The table's end is tested first
      // because slot() returns -1 past it too, which would pass for a free slot.
      for (int i = block->count; i < count; ++i)  // the selectors it grows into must be free
        if (block->slot + i >= Ldt::kEntries || c.ldt.slot(Ldt::selector(block->slot + i)) >= 0)
          return r.fail(kNoDescriptor), true;
      x.ax = 0x4A00, x.es = block->segment, x.bx = r.bx;
      if (!real_mode_dos(0x21, x)) {
        r.bx = x.bx;
        return r.fail(x.ax), true;
      }
      // At most one of these two loops runs: shrinking frees the tail, growing takes the slots
      // checked above. The tiling is then redone in full, as the selector that was last may now
      // need a full 64 KiB limit.
      for (int i = count; i < block->count; ++i) c.ldt.free(block->slot + i);
      for (int i = block->count; i < count; ++i) c.ldt.take_at(block->slot + i);
      block->count = count, block->paragraphs = r.bx;
      tile(c.ldt, block->slot, count, block->segment, r.bx);
      for (int i = 0; i < count; ++i) c.ldt.fixed[size_t(block->slot + i)] = true;
      return true;
    }
  }
  return false;
}

bool DpmiHost::extended_memory(Regs& r) {
  ExtendedPool& pool = m_.extended_pool();
  Client& c = client();
  const uint32_t handle = uint32_t(r.si) << 16 | r.di;
  const uint32_t reach = wide_addresses() ? 0xFFFFFFFF : 0xFFFFFF;  // a 286 addresses 16 MiB
  // Page-granular KB of a size in bytes, or 0 for none or too many.
  auto kb_of = [](uint32_t bytes) { return bytes == 0 || bytes > 0xFFFFF000u ? 0 : (bytes + 0xFFF) / 0x1000 * kPageKb; };
  auto take = [&](uint32_t kb) -> std::optional<uint32_t> {
    auto at = pool.take(kb, kPageKb);
    // The block's last byte has to be within reach, so one that ends exactly at 16 MiB still suits
    // a 286. The sum is made in 64 bits so that it can't wrap, and a block out of reach goes back
    // to the pool.
    if (at && (uint64_t(*at) + kb) * 1024 - 1 > reach) {
      pool.give(*at, kb);
      return std::nullopt;
    }
    return at;
  };
  switch (r.ax) {
    case 0x0500: {
      uint32_t at;
      if (!linear(r.es, get32(r, &Regs::di, &Regs32::edi), 0x30, &at)) return r.fail(0x8025), true;
      Memory& mm = m_.mem();
      const uint32_t largest = pool.largest(), total = pool.total();
      const uint32_t fields[12] = {largest * 1024, largest / kPageKb, largest / kPageKb, 0xFFFFFFFF,
                                   0xFFFFFFFF, total / kPageKb, uint32_t(mm.size() >> 12), 0xFFFFFFFF,
                                   0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
      for (uint32_t i = 0; i < 12; ++i)
        for (uint32_t b = 0; b < 4; ++b) mm.write8(at + i * 4 + b, uint8_t(fields[i] >> (8 * b)));
      return true;
    }
    case 0x0501: {
      const uint32_t kb = kb_of(uint32_t(r.bx) << 16 | r.cx);
      if (kb == 0) return r.fail(kInvalidValue), true;
      const auto at = take(kb);
      if (!at) return r.fail(kNoPhysical), true;
      // The pool counts in KB, the client in bytes. The linear address doubles as the handle and
      // as the key in blocks: a block at 1088 KB is 0x110000, so BX and SI get 0x0011, CX and DI
      // 0.
      const uint32_t linear_at = *at << 10;
      c.blocks[linear_at] = kb;
      r.bx = uint16_t(linear_at >> 16), r.cx = uint16_t(linear_at);
      r.si = r.bx, r.di = r.cx;
      return true;
    }
    case 0x0502: {
      auto it = c.blocks.find(handle);
      if (it == c.blocks.end()) return r.fail(kInvalidHandle), true;
      pool.give(it->first >> 10, it->second);
      c.blocks.erase(it);
      return true;
    }
    case 0x0503: {
      auto it = c.blocks.find(handle);
      if (it == c.blocks.end()) return r.fail(kInvalidHandle), true;
      const uint32_t kb = kb_of(uint32_t(r.bx) << 16 | r.cx);
      if (kb == 0) return r.fail(kInvalidValue), true;
      const uint32_t start = it->first >> 10, old = it->second;
      uint32_t now = it->first;
      // Tries the cheapest way first: give back the tail, grow in place, or move. Shrinking 16 KB
      // at 2048 to 8 KB returns the 8 KB from 2056 on.
      if (kb <= old) {
        pool.give(start + kb, old - kb);
      } else if (!pool.extend(start, old, kb - old)) {
        // The new block is taken while the old one is still held, so the contents can be copied
        // and a failure leaves the old block intact. A move changes the handle as well as the
        // address.
        const auto at = take(kb);
        if (!at) return r.fail(kNoLinear), true;
        now = *at << 10;
        m_.mem().copy(now, it->first, old * 1024);
        pool.give(start, old);
      }
      // Erased before the insert, because an unmoved block has the same key and would otherwise
      // lose its new entry.
      c.blocks.erase(it);
      c.blocks[now] = kb;
      r.bx = r.si = uint16_t(now >> 16), r.cx = r.di = uint16_t(now);
      return true;
    }
    case 0x0600:
    case 0x0601:
    case 0x0602:
    case 0x0603: return true;  // nothing pages: every region stays where it is
  }
  return false;
}

// 0702h/0703h (paging advice: nothing pages) and 0800h/0801h: physical
// addresses are linear ones, as nothing pages; a mapping is kept only so
// that 0801h knows it.
bool DpmiHost::mapping(Regs& r) {
  if (r.ax != 0x0702 && r.ax != 0x0703 && r.ax != 0x0800 && r.ax != 0x0801) return false;
  // In 64 bits the sum can't wrap; a region may end exactly at reach but not go past it.
  const uint64_t at = uint64_t(r.bx) << 16 | r.cx, size = uint64_t(r.si) << 16 | r.di;
  const uint64_t reach = wide_addresses() ? 1ull << 32 : 1ull << 24;
  std::vector<uint32_t>& maps = client().mappings;
  switch (r.ax) {
    case 0x0702:
    case 0x0703:
      if (size == 0 || at + size > reach) return r.fail(0x8025), true;
      return true;
    case 0x0800:
      if (size == 0 || at + size > reach) return r.fail(kInvalidValue), true;
      maps.push_back(uint32_t(at));
      return true;  // BX:CX as it came
    case 0x0801: {
      auto it = std::find(maps.begin(), maps.end(), uint32_t(at));
      if (it == maps.end()) return r.fail(0x8025), true;
      // Removes one entry only, so an address mapped twice has to be unmapped twice.
      maps.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace machine
