// Instructions decoded once and kept per code address, in blocks that run
// straight from their first instruction to a jump, a call, a return or an
// instruction that only the exact path runs. A block keeps the bytes it was
// decoded from and runs only while memory still holds them, so code loaded
// over old code needs no invalidation: a changed byte simply decodes again.
// A block that writes into itself stops behind the write.
#pragma once
#include <cstdint>

namespace machine {

struct Core;
struct Decoded;

using Handler = void (*)(Core&, const Decoded&);

struct Decoded {
  Handler run = nullptr;
  uint16_t disp = 0;   // memory operand's displacement, or a jump's distance
  uint16_t imm = 0;
  uint8_t length = 0;  // bytes, prefix included
  uint8_t reg = 0;     // ModR/M reg field, or the register an opcode names
  uint8_t rm = 0;      // ModR/M register operand
  uint8_t base = 8, index = 8;  // address registers (8: none, reads as 0)
  uint8_t seg = 3;     // memory operand's segment register, override applied
};

struct Block {
  static constexpr unsigned kMaxOps = 16;
  static constexpr unsigned kMaxBytes = 64;
  uint32_t linear = ~0u;  // address of its first byte
  uint8_t bytes = 0;      // length in bytes
  uint8_t count = 0;      // instructions
  uint64_t code[kMaxBytes / 8];  // its bytes, zero behind the end
  Decoded ops[kMaxOps];
};

// Direct-mapped by linear address.
constexpr uint32_t kBlockSlots = 1 << 12;

// Instructions end at most this far into the segment on the decoded path; code
// nearer the end of the segment could wrap inside it and runs from its bytes.
constexpr uint16_t kDecodedIpLimit = 0xFFF0;

}  // namespace machine
