// A client's local descriptor table as the host keeps it: the eight-byte
// descriptors in the client's private area and which slots are taken.
#pragma once
#include <bitset>
#include <cstdint>

#include "machine/memory/memory.h"

namespace machine {

struct RawEntry {
  uint8_t b[8] = {};
  uint32_t base() const { return uint32_t(b[2] | b[3] << 8 | b[4] << 16 | uint32_t(b[7]) << 24); }
  uint32_t limit() const {
    const uint32_t l = uint32_t(b[0] | b[1] << 8 | (b[6] & 0x0F) << 16);
    return b[6] & 0x80 ? l << 12 | 0xFFF : l;
  }
  uint8_t rights() const { return b[5]; }
};

class Ldt {
 public:
  static constexpr int kEntries = 256;
  static constexpr int kSpecific = 16;  // slots 0-15: for 000Dh only
  static constexpr uint8_t kData = 0x92, kCode = 0x9A;

  Ldt(Memory& mem, uint32_t at) : mem_(&mem), at_(at) {}

  static uint16_t selector(int index) { return uint16_t(index << 3 | 4); }
  // The slot of a selector the client may use (TI set, taken), or -1.
  int slot(uint16_t selector) const;
  // `count` consecutive free slots from kSpecific on, taken; -1 if none.
  int take(int count);
  bool take_specific(int index);
  void take_at(int index);  // a slot known to be free
  void free(int index);

  RawEntry get(int index) const;
  void set(int index, const RawEntry& e);
  void set(int index, uint32_t base, uint32_t limit, uint8_t rights, bool big = false);
  void set_base(int index, uint32_t base);
  void set_limit(int index, uint32_t limit);  // past 1 MiB: page granular

  std::bitset<kEntries> fixed;  // taken for good: 0002h's, the PSP's and the environment's

 private:
  Memory* mem_;
  uint32_t at_;
  std::bitset<kEntries> used_;
};

}  // namespace machine
