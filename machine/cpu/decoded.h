// Instructions decoded once and kept per code address, so that a loop runs
// from its decoded form instead of taking its bytes apart on every pass.
// An entry keeps the bytes it was decoded from and is used only while memory
// still holds them, so self-modifying code and code loaded over old code need
// no invalidation: a changed byte simply decodes again.
#pragma once
#include <cstdint>

namespace machine {

struct Core;
struct Decoded;

using Handler = void (*)(Core&, const Decoded&);

struct Decoded {
  uint64_t bytes = 0;    // the instruction's bytes, as many as `keep` covers
  uint64_t keep = 0;     // mask of the bytes the entry depends on
  uint32_t linear = ~0u; // address of its first byte
  Handler run = nullptr;
  uint16_t disp = 0;     // memory operand's displacement, or a jump's distance
  uint16_t imm = 0;
  uint8_t length = 0;    // bytes, prefix included
  uint8_t reg = 0;       // ModR/M reg field, or the register an opcode names
  uint8_t rm = 0;        // ModR/M register operand
  uint8_t base = 8, index = 8;  // address registers (8: none, reads as 0)
  uint8_t seg = 3;       // memory operand's segment register, override applied
};

// Direct-mapped by linear address.
constexpr uint32_t kDecodedSlots = 1 << 14;

// Instructions up to this IP take the decoded path; one starting nearer the
// end of the segment could wrap inside it and is run from its bytes.
constexpr uint16_t kDecodedIpLimit = 0xFFF0;

}  // namespace machine
