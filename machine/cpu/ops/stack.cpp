// The fast path's stack: PUSH and POP, PUSHA/POPA, LEAVE, PUSHF.
#include "machine/cpu/ops/handlers.h"

namespace machine {

namespace {

// PUSH and POP of a register (50h-5Fh); the 8086 pushes SP as it is after the
// push. A popped word that wraps (SP = FFFFh: the 286 faults) goes the exact way.
template <Model M>
void push16(Core& c, const Decoded* d) {
  return push_next<M>(c, d, c.r[d->reg].x);
}
template <Model M>
void push_sp(Core& c, const Decoded* d) {
  return push_next<M>(c, d, traits(M).i8086_microcode ? uint16_t(c.r[SP].x - 2) : c.r[SP].x);
}
// POP into a register (`Store` takes the word), as a handler's last step.
template <Model M, class Store>
CPU_INLINE inline void pop_into(Core& c, const Decoded* d, Store store) {
  const uint16_t sp = c.r[SP].x;
  const uint32_t a = c.at(SS, sp);
  if (wraps(c, sp, a)) [[unlikely]] return bail<M>(c, d);
  c.r[SP].x = uint16_t(sp + 2);
  store(get16(c, a));
  NEXT;
}
template <Model M>
void pop16(Core& c, const Decoded* d) {
  return pop_into<M>(c, d, [&](uint16_t v) { c.r[d->reg].x = v; });
}
// PUSH imm (68h, 6Ah sign-extended: 186 and later).
template <bool ByteImm, Model M>
void push_imm(Core& c, const Decoded* d) {
  return push_next<M>(c, d, ByteImm ? uint16_t(int8_t(d->imm)) : d->imm);
}
// PUSHA and POPA (60h, 61h: 186 and later) where the eight words lie in one
// piece; near the ends of the stack segment or of memory the exact path runs them.
template <Model M>
void pusha(Core& c, const Decoded* d) {
  const uint16_t sp = c.r[SP].x;
  const uint32_t a = c.at(SS, uint16_t(sp - 16));
  if (sp < 16 || (a & 0xFFF) > 0x1000 - 16) [[unlikely]] return bail<M>(c, d);
  uint16_t words[8];
  for (int i = 0; i < 8; ++i) words[7 - i] = i == SP ? sp : c.r[i].x;
  const bool code = marked(c.code_map.get() + a, 16, c.map_generation);
  std::memcpy(c.ram + a, words, 16);
  c.r[SP].x = uint16_t(sp - 16);
  if (code) [[unlikely]] return wrote_code(c, d, a, 16);
  NEXT;
}
template <Model M>
void popa(Core& c, const Decoded* d) {
  const uint16_t sp = c.r[SP].x;
  const uint32_t a = c.at(SS, sp);
  if (sp > 0x10000 - 16 || (a & 0xFFF) > 0x1000 - 16) [[unlikely]] return bail<M>(c, d);
  uint16_t words[8];
  std::memcpy(words, c.ram + a, 16);
  for (int i = 0; i < 8; ++i)
    if (i != SP) c.r[i].x = words[7 - i];
  c.r[SP].x = uint16_t(sp + 16);
  NEXT;
}
// LEAVE (C9h: 186 and later).
template <Model M>
void leave_frame(Core& c, const Decoded* d) {
  const uint16_t bp = c.r[BP].x;
  const uint32_t a = c.at(SS, bp);
  if (wraps(c, bp, a)) [[unlikely]] return bail<M>(c, d);
  c.r[SP].x = uint16_t(bp + 2);
  c.r[BP].x = get16(c, a);
  NEXT;
}

// PUSH sreg; POP ES or DS. POP of SS or CS is left to the exact path.
template <Model M>
void push_seg(Core& c, const Decoded* d) {
  return push_next<M>(c, d, c.s[d->reg]);
}
template <Model M>
void pop_seg(Core& c, const Decoded* d) {
  return pop_into<M>(c, d, [&](uint16_t v) { c.load_segment(d->reg, v); });
}

template <Model M>
void pushf(Core& c, const Decoded* d) {
  return push_next<M>(c, d, c.f.get());
}

template <Model M>
void add(FastTables& t) {
  for (int op = 0x50; op < 0x58; ++op) both(t, op, op == 0x54 ? push_sp<M> : push16<M>);
  for (int op = 0x58; op < 0x60; ++op) both(t, op, pop16<M>);
  for (int op : {0x06, 0x0E, 0x16, 0x1E}) both(t, op, push_seg<M>);
  for (int op : {0x07, 0x1F}) both(t, op, pop_seg<M>);
  both(t, 0x9C, pushf<M>);
  both(t, 0x60, pusha<M>), both(t, 0x61, popa<M>), both(t, 0xC9, leave_frame<M>);
  both(t, 0x68, push_imm<false, M>), both(t, 0x6A, push_imm<true, M>);
}

}  // namespace

template <Model M>
void add_stack_handlers(FastTables& t) {
  add<M>(t);
}
CPU_HANDLERS_FOR_EVERY_MODEL(stack)

}  // namespace machine
