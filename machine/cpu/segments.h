// Segment registers: the selector a program sees and the descriptor cache
// the processor addresses through (base, limit, access rights). Every load of
// a segment register goes through Core::load_segment, which fills the cache
// the way the processor's mode asks; real mode is all there is so far.
#pragma once
#include <cstdint>

namespace machine {

enum SegReg { ES, CS, SS, DS, FS, GS };  // in encoding order; FS and GS from the 386

struct Descriptor {
  uint32_t base = 0;
  uint32_t limit = 0xFFFF;
  // Access rights byte: present, DPL 0, writable data (or readable code for CS).
  uint8_t rights = 0x93;
};

// What a real-mode load makes of a selector: base selector * 16; the limit
// and rights stay as they were (64 KiB, read/write after reset).
constexpr Descriptor real_mode_descriptor(uint16_t selector, Descriptor was = {}) {
  was.base = uint32_t(selector) << 4;
  return was;
}

}  // namespace machine
