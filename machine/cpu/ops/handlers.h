// What the handlers of the decoded fast path share: the way on to the next
// instruction or block, the way out to the exact path, memory and stack
// access, and the tables that the handler units fill. The helpers are internal
// to each unit that includes this, so that GCC inlines and places them there
// as its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/cpu/core.h"

namespace machine {

// The handlers by opcode, for the register and the memory forms of ModR/M,
// and the groups whose reg field names the operation: 80h-83h by width and
// operand form, D0h-D3h by opcode and operand form, FFh by operand form.
// An entry left empty is run by the exact path.
struct FastTables {
  Handler reg[256];
  Handler mem[256];
  Handler alu[2][2][8];
  Handler shift[4][2][8];
  Handler shift_imm[2][2][8];  // C0h, C1h (186 and later)
  Handler group3[2][2][8];
  Handler ff[2][8];
};
// Each handler unit puts its own into the tables of the 8086 or the 286.
template <Model M> void add_alu_handlers(FastTables& t);
template <Model M> void add_move_handlers(FastTables& t);
template <Model M> void add_string_handlers(FastTables& t);
template <Model M> void add_stack_handlers(FastTables& t);
template <Model M> void add_control_handlers(FastTables& t);
template <Model M> void add_x87_handlers(FastTables& t);  // ESC and WAIT
// Instantiates a unit's add_NAME_handlers for every model.
#define CPU_HANDLERS_FOR_EVERY_MODEL(name) \
  template void add_##name##_handlers<Model::i8086>(FastTables&); \
  template void add_##name##_handlers<Model::i80286>(FastTables&); \
  template void add_##name##_handlers<Model::i80386>(FastTables&); \
  template void add_##name##_handlers<Model::i80486>(FastTables&); \
  template void add_##name##_handlers<Model::pentium>(FastTables&);

namespace {

// The next instruction of the block.
#define NEXT return d[1].run(c, d + 1)

// Leaves the block behind this instruction, or at `target`, counting the
// instructions run in it.
CPU_INLINE inline void leave(Core& c, const Decoded* d, uint16_t target) {
  c.ip = target;
  c.icount += d->done;
}
// Goes on at CS:target (key): straight into the block that was found there
// last time, or else the one in its slot, while it is the one for CS:target,
// has met the current epoch and the slice goes on (a block begun in it always
// fits in the run); else back to execute(), which makes it and notes it as
// this way's link. IP is only kept on the way back.
CPU_INLINE inline void enter(Core& c, const Decoded* d, uint32_t key) {
  c.icount += d->done;
  const Block* t = d->link;
  if (t->key != key || t->epoch != c.epoch) [[unlikely]] {
    t = &c.blocks[(((key >> 16) << 4) + uint16_t(key)) & (kBlockSlots - 1)];
    if (t->key != key || t->epoch != c.epoch) goto back;
    const_cast<Decoded*>(d)->link = t;
  }
  if (c.icount >= c.slice_end) [[unlikely]]
    goto back;
  return t->ops[0].run(c, t->ops);
back:
  c.ip = uint16_t(key);
  c.exit = d;
}
CPU_INLINE inline void go(Core& c, const Decoded* d, uint16_t target) {
  enter(c, d, uint32_t(c.s[CS]) << 16 | target);
}
// A target known when decoding: its key is disp and imm read as one.
CPU_INLINE inline void go_direct(Core& c, const Decoded* d) {
  uint32_t key;
  std::memcpy(&key, &d->disp, 4);
  enter(c, d, key);
}

// A handler's way out to the exact path before it has changed anything (a 286
// fault about to be raised). Nothing of the block is read after step(): native
// code run from it may run the CPU again and reuse the block.
template <Model M>
void bail(Core& c, const Decoded* d) {
  c.icount += d->done;
  c.ip = uint16_t(d->next - d->length);
  c.step<M>();
}
// Memory of the decoded path, by offset into RAM (Core::at). A word is read
// and written in one piece; one that wraps at the end of its segment (the 286
// faults) or runs into the next page, which the memory map may put anywhere,
// is left to the exact path (bail).
CPU_INLINE inline bool wraps(const Core&, uint16_t off, uint32_t a) { return off == 0xFFFF || Core::page_end(a); }
CPU_INLINE inline uint16_t get16(const Core& c, uint32_t a) {
  uint16_t v;
  std::memcpy(&v, c.ram + a, 2);
  return v;
}

// A store that hit decoded code, maybe the running block's: the block ends
// behind the storing instruction. Out of line, so that the handlers that end
// in a store need no frame.
[[gnu::noinline]] void wrote_code(Core& c, const Decoded* d, uint32_t a, uint32_t n) {
  c.wrote_code(a, n);
  leave(c, d, d->next);
}
// A handler's last step: its store, then the next instruction.
CPU_INLINE inline void put8(Core& c, const Decoded* d, uint32_t a, uint8_t v) {
  const bool code = c.marked(a);
  c.ram[a] = v;
  if (code) [[unlikely]]
    return wrote_code(c, d, a, 1);
  NEXT;
}
CPU_INLINE inline void put16(Core& c, const Decoded* d, uint32_t a, uint16_t v) {
  const bool code = c.marked(a) | c.marked(a + 1);
  std::memcpy(c.ram + a, &v, 2);
  if (code) [[unlikely]]
    return wrote_code(c, d, a, 2);
  NEXT;
}
// A word store for the calls, which go on by themselves; true when it hit code.
CPU_INLINE inline bool poke16(Core& c, int sreg, uint16_t off, uint16_t v) {
  const uint32_t a = c.at(sreg, off);
  if (wraps(c, off, a)) [[unlikely]] {  // never at offset FFFFh on the 286: the caller bails first
    c.code_written = false;
    c.wr16(c.s[sreg], off, v);
    return c.code_written;
  }
  const bool code = c.marked(a) | c.marked(a + 1);
  std::memcpy(c.ram + a, &v, 2);
  if (!code) [[likely]]
    return false;
  c.wrote_code(a, 2);
  return true;
}

// The memory operand's offset; the instruction's effective address is kept as
// the exact path keeps it (the 8086's LEA of a register reads it).
CPU_INLINE inline uint16_t address(Core& c, const Decoded* d) {
  const uint16_t off = uint16_t(c.r[d->base].x + c.r[d->index].x + d->disp);
  c.ea_off = off;
  c.ea_seg = d->seg;
  return off;
}

// Whether any of the n marks at `p` is `generation`, eight at a time (the
// last eight overlapping the others where n is not a multiple of eight).
inline bool marked(const uint8_t* p, uint32_t n, uint8_t generation) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
  if (n < 8) {
    for (uint32_t i = 0; i < n; ++i)
      if (p[i] == generation) return true;
    return false;
  }
  const uint64_t pattern = kOnes * generation;
  const auto hits = [&](uint32_t i) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w ^= pattern;  // a zero byte where a mark matches
    return (w - kOnes) & ~w & kTops;
  };
  uint64_t any = hits(0) | hits(n - 8);
  for (uint32_t i = 8; i + 8 < n && !any; i += 8) any |= hits(i);
  return any != 0;
}

// The 286 raises INT 13 for a stack word at offset FFFFh; the exact path does.
template <Model M, unsigned Words = 1>
CPU_INLINE inline bool stack_edge(const Core& c) {
  return traits(M).segment_limits && (c.r[SP].x & 1) && (c.r[SP].x < 2 * Words || c.r[SP].x > 0xFFFF - 2 * Words);
}
CPU_INLINE inline bool push(Core& c, uint16_t v) {
  c.r[SP].x -= 2;
  return poke16(c, SS, c.r[SP].x, v);
}
// PUSH as a handler's last step; a word that wraps (SP = 1: the 286 faults)
// goes the exact way.
template <Model M>
CPU_INLINE inline void push_next(Core& c, const Decoded* d, uint16_t v) {
  const uint16_t sp = uint16_t(c.r[SP].x - 2);
  const uint32_t a = c.at(SS, sp);
  if (wraps(c, sp, a)) [[unlikely]] return bail<M>(c, d);
  c.r[SP].x = sp;
  return put16(c, d, a, v);
}

// Both forms of an opcode to one handler.
inline void both(FastTables& t, int op, Handler h) { t.reg[op] = t.mem[op] = h; }

}  // namespace

}  // namespace machine
