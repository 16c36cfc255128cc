// Instructions decoded once and kept per CS:IP, in blocks that run straight
// from their first instruction to a jump, a call, a return or an instruction
// that only the exact path runs. Each handler runs its instruction and then
// the next one's handler (threaded code); the last entry of a block puts IP
// behind it and returns.
//
// A block keeps the bytes it was decoded from. Every byte of it is marked in
// the code map, and a store into a marked byte moves the CPU's epoch on (and
// ends the running block behind the storing instruction); a block that meets a
// new epoch compares its bytes with memory before it runs again, unless
// nothing has written its pages since, so code written over, by the program
// or from outside, is decoded again.
#pragma once
#include <cstdint>

#include "machine/cpu/model.h"

namespace machine {

struct Core;
struct Decoded;
struct Block;

using Handler = void (*)(Core&, const Decoded*);

// The link of a way out that has not been taken yet: its key matches no CS:IP.
extern const Block kNoBlock;

// One instruction. Operands are resolved as far as they can be without the
// registers: the memory operand as base + index + displacement in a segment
// register, jump targets as absolute offsets. Widening disp and imm and adding
// an operand and address size (picked from the 66h/67h prefixes by the
// decoder, choosing among handler tables as the width does now) is all that a
// 386 in real mode would ask of this layout.
struct Decoded {
  Handler run = nullptr;
  uint16_t disp = 0;   // memory operand's displacement, or a jump's target
  uint16_t imm = 0;    // a jump's: the target's code segment (disp and imm: its CS:IP)
  uint16_t next = 0;   // IP behind the instruction (the exact path: at it)
  uint8_t length = 0;  // bytes, prefixes included
  uint8_t reg = 0;     // ModR/M reg field, or the register an opcode names
  uint8_t rm = 0;      // ModR/M register operand
  uint8_t base = 8, index = 8;  // address registers (8: none, reads as 0)
  uint8_t seg = 3;     // memory operand's segment register, override applied
  uint8_t done = 0;    // instructions of the block up to this one, itself included
  union {
    const Block* link = &kNoBlock;  // a jump's or the end's: the block it went to last
    uint64_t bytes;                 // a check's: the bytes it compares
  };
};

// Whether the instruction bytes at `p` are still those that `check` holds:
// all of them, or those before the immediate operand where the instruction
// takes that from memory each time. A check holds the bytes it compares
// shifted up by its rm (64 - 8 * their number), and their number in reg.
inline bool still(const uint8_t* p, const Decoded& check) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v << check.rm == check.bytes;
}
// Decodes the instruction that `check` (an entry of a block) guards again,
// into the entry behind it; `code` is the code segment `cs` in memory.
void redecode(Model model, const uint8_t* code, uint16_t cs, Decoded* check);

struct Block {
  static constexpr unsigned kMaxOps = 16;
  static constexpr unsigned kMaxBytes = 64;
  uint32_t key = ~0u;      // CS << 16 | IP of its first byte
  uint32_t at = 0;         // where its first byte lies in RAM (the memory map may move it)
  uint64_t epoch = 0;      // when its bytes were last known to be in memory
  uint64_t native_epoch = 0;
  uint32_t page_writes[2] = {};  // of the pages of its first and last bytes then
  uint8_t bytes = 0;       // length in bytes
  uint8_t count = 0;       // instructions
  uint64_t code[kMaxBytes / 8];  // its bytes, zero where not compared
  uint64_t compared[kMaxBytes / 8];  // FFh for each byte compared
  // The instructions, each behind its check where it checks itself, and the end.
  Decoded ops[2 * kMaxOps + 1];
};

// The handlers (blocks.cpp; they are in the ops/ units): the one
// for an opcode with a register or a memory operand and its ModR/M reg field,
// or null where only the exact path runs it; the exact path for one instruction, which ends its block; the
// check of an instruction's bytes, which takes its immediate operand (kind 1:
// a byte, 2: a byte sign-extended, 3: a word; 0: none taken) from memory; the end.
Handler fast_handler(Model model, uint8_t op, bool mem, uint8_t reg);
Handler exact_handler(Model model);
Handler check_handler(Model model, unsigned imm_kind = 0);
bool is_check(Handler h);
Handler end_handler();

// Direct-mapped by linear address.
constexpr uint32_t kBlockSlots = 1 << 12;

// Instructions start at most this far into the segment on the decoded path;
// code nearer the end of the segment could wrap inside it and runs from its bytes.
constexpr uint16_t kDecodedIpLimit = 0xFFF0;

}  // namespace machine
