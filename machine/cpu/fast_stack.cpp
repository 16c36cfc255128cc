// The fast path's stack: PUSH and POP, PUSHA/POPA, LEAVE, PUSHF.
#include "machine/cpu/fast_handlers.h"

namespace machine {

namespace {

// PUSH and POP of a register (50h-5Fh); the 8086 pushes SP as it is after the
// push. A popped word that wraps (SP = FFFFh: the 286 faults) goes the exact way.
template <bool k86>
void push16(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, c.r[d->reg]);
}
template <bool k86>
void push_sp(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, k86 ? uint16_t(c.r[SP] - 2) : c.r[SP]);
}
template <bool k86>
CPU_INLINE inline void pop_into(Core& c, const Decoded* d, uint16_t& to) {
  const uint16_t sp = c.r[SP];
  const uint32_t a = c.linear(c.s[SS], sp);
  if (wraps(c, sp, a)) [[unlikely]] return bail<k86>(c, d);
  c.r[SP] = uint16_t(sp + 2);
  to = get16(c, a);
  NEXT;
}
template <bool k86>
void pop16(Core& c, const Decoded* d) {
  return pop_into<k86>(c, d, c.r[d->reg]);
}
// PUSH imm (68h, 6Ah sign-extended: 186 and later).
template <bool ByteImm, bool k86>
void push_imm(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, ByteImm ? uint16_t(int8_t(d->imm)) : d->imm);
}
// PUSHA and POPA (60h, 61h: 186 and later) where the eight words lie in one
// piece; near the ends of the stack segment or of memory the exact path runs them.
template <bool k86>
void pusha(Core& c, const Decoded* d) {
  const uint16_t sp = c.r[SP];
  const uint32_t a = c.linear(c.s[SS], uint16_t(sp - 16));
  if (sp < 16 || a + 16 > c.mask + 1) [[unlikely]] return bail<k86>(c, d);
  uint16_t words[8];
  for (int i = 0; i < 8; ++i) words[7 - i] = i == SP ? sp : c.r[i];
  const bool code = marked(c.code_map.get() + a, 16, c.map_generation);
  std::memcpy(c.ram + a, words, 16);
  c.r[SP] = uint16_t(sp - 16);
  if (code) [[unlikely]] return wrote_code(c, d, a, 16);
  NEXT;
}
template <bool k86>
void popa(Core& c, const Decoded* d) {
  const uint16_t sp = c.r[SP];
  const uint32_t a = c.linear(c.s[SS], sp);
  if (sp > 0x10000 - 16 || a + 16 > c.mask + 1) [[unlikely]] return bail<k86>(c, d);
  uint16_t words[8];
  std::memcpy(words, c.ram + a, 16);
  for (int i = 0; i < 8; ++i)
    if (i != SP) c.r[i] = words[7 - i];
  c.r[SP] = uint16_t(sp + 16);
  NEXT;
}
// LEAVE (C9h: 186 and later).
template <bool k86>
void leave_frame(Core& c, const Decoded* d) {
  const uint16_t bp = c.r[BP];
  const uint32_t a = c.linear(c.s[SS], bp);
  if (wraps(c, bp, a)) [[unlikely]] return bail<k86>(c, d);
  c.r[SP] = uint16_t(bp + 2);
  c.r[BP] = get16(c, a);
  NEXT;
}

// PUSH sreg; POP ES or DS. POP of SS or CS is left to the exact path.
template <bool k86>
void push_seg(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, c.s[d->reg]);
}
template <bool k86>
void pop_seg(Core& c, const Decoded* d) {
  return pop_into<k86>(c, d, c.s[d->reg]);
}

template <bool k86>
void pushf(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, c.f.get());
}

template <bool k86>
void add(FastTables& t) {
  for (int op = 0x50; op < 0x58; ++op) both(t, op, op == 0x54 ? push_sp<k86> : push16<k86>);
  for (int op = 0x58; op < 0x60; ++op) both(t, op, pop16<k86>);
  for (int op : {0x06, 0x0E, 0x16, 0x1E}) both(t, op, push_seg<k86>);
  for (int op : {0x07, 0x1F}) both(t, op, pop_seg<k86>);
  both(t, 0x9C, pushf<k86>);
  if constexpr (!k86) {  // 186 additions; the 8086 reads these opcodes as others
    both(t, 0x60, pusha<k86>), both(t, 0x61, popa<k86>), both(t, 0xC9, leave_frame<k86>);
    both(t, 0x68, push_imm<false, k86>), both(t, 0x6A, push_imm<true, k86>);
  }
}

}  // namespace

void add_stack_handlers(FastTables& t, bool k86) { k86 ? add<true>(t) : add<false>(t); }

}  // namespace machine
