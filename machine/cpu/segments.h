// Segment registers: the selector a program sees and the descriptor cache
// the processor addresses through (base, limit, access rights). Every load of
// a segment register goes through Core::load_segment, which fills the cache
// the way the processor's mode asks: real mode here, protected mode from the
// descriptor tables (segments.cpp).
#pragma once
#include <cstdint>

namespace machine {

enum SegReg { ES, CS, SS, DS, FS, GS };  // in encoding order; FS and GS from the 386

// Access rights byte: present, DPL, S (code or data), type.
enum Rights : uint8_t {
  kAccessed = 0x01,
  kWritable = 0x02,     // data
  kReadable = 0x02,     // code
  kExpandDown = 0x04,   // data
  kConforming = 0x04,   // code
  kCode = 0x08,
  kCodeOrData = 0x10,   // S: clear for system descriptors and gates
  kPresent = 0x80,
};
// The high nibble of a 386 descriptor's byte 6.
enum DescriptorFlags : uint8_t {
  kBig = 0x40,          // D/B: 32-bit code, or a 32-bit stack and expand-down bound
  kGranular = 0x80,     // limit in 4 KiB units
};

struct Descriptor {
  uint32_t base = 0;
  uint32_t limit = 0xFFFF;
  // Present, DPL 0, writable data (or readable code for CS). 0: not usable
  // (a null selector was loaded in protected mode).
  uint8_t rights = 0x93;
  uint8_t flags = 0;
  int dpl() const { return (rights >> 5) & 3; }
};

// What a real-mode load makes of a selector: base selector * 16; the limit
// and rights stay as they were (64 KiB, read/write after reset).
constexpr Descriptor real_mode_descriptor(uint16_t selector, Descriptor was = {}) {
  was.base = uint32_t(selector) << 4;
  return was;
}

}  // namespace machine
