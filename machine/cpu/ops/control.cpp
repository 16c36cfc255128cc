// The fast path's control transfers: Jcc, LOOP, JMP, CALL and RET near and
// far, and the FFh group.
#include "machine/cpu/ops/handlers.h"

namespace machine {

namespace {

// A conditional jump taken leaves the block; one not taken runs on in it.
template <int Cond, Model M>
void jump_if(Core& c, const Decoded* d) {
  if (c.condition(Cond)) return go_direct(c, d);
  NEXT;
}
template <int Op, Model M>
void loop(Core& c, const Decoded* d) {
  bool taken;
  if constexpr (Op == 0xE3) taken = c.r[CX].x == 0;
  else if constexpr (Op == 0xE2) taken = --c.r[CX].x != 0;
  else if constexpr (Op == 0xE1) taken = --c.r[CX].x != 0 && c.f.zf();
  else taken = --c.r[CX].x != 0 && !c.f.zf();
  if (taken) return go_direct(c, d);
  NEXT;
}
template <Model M>
void jump(Core& c, const Decoded* d) {
  go_direct(c, d);
}
// A near call's return address as one store where the word lies in one piece
// and holds no code; anything else goes out of line, so that the calls need
// no frame. True when it went onto the stack.
CPU_INLINE inline bool push_return(Core& c, uint16_t ip) {
  const uint16_t sp = uint16_t(c.r[SP].x - 2);
  const uint32_t a = c.at(SS, sp);
  if (wraps(c, sp, a) || c.marked(a) || c.marked(a + 1)) [[unlikely]]
    return false;
  std::memcpy(c.ram + a, &ip, 2);
  c.r[SP].x = sp;
  return true;
}
[[gnu::noinline]] void call_near_words(Core& c, const Decoded* d, uint16_t target) {
  push(c, d->next);  // a store into code moves the epoch on: the way out notices
  go(c, d, target);
}
template <Model M>
void call_near(Core& c, const Decoded* d) {
  if (stack_edge<M>(c)) return bail<M>(c, d);
  if (!push_return(c, d->next)) [[unlikely]]
    return call_near_words(c, d, d->disp);
  go_direct(c, d);
}
template <Model M>
void ret_near(Core& c, const Decoded* d) {
  if (stack_edge<M>(c)) return bail<M>(c, d);
  const uint16_t to = c.pop();
  c.r[SP].x = uint16_t(c.r[SP].x + d->imm);
  go(c, d, to);
}

// Far transfers move their two words (a far pointer, the stack's CS:IP) as
// one access where they lie in one piece and, stored, hold no code; anything
// else goes word by word, out of line, so that the handlers need no frame.

// Where the two words at seg:off lie in RAM when they lie in one piece (in
// the segment and in one page), else kApart.
constexpr uint32_t kApart = ~0u;
CPU_INLINE inline uint32_t far_words(const Core& c, int sreg, uint16_t off) {
  const uint32_t a = c.at(sreg, off);
  return off > 0xFFFC || (a & 0xFFF) > 0xFFC ? kApart : a;
}
CPU_INLINE inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// True when CS:ip went onto the stack.
CPU_INLINE inline bool push_far(Core& c, uint16_t ip) {
  const uint16_t sp = uint16_t(c.r[SP].x - 4);
  const uint32_t a = far_words(c, SS, sp);
  if (a == kApart) [[unlikely]]
    return false;
  const uint32_t marks = get32(c.code_map.get() + a) ^ (0x01010101u * c.map_generation);
  if ((marks - 0x01010101u) & ~marks & 0x80808080u) [[unlikely]]  // a zero byte: a mark matches
    return false;
  const uint32_t v = ip | uint32_t(c.s[CS]) << 16;
  std::memcpy(c.ram + a, &v, 4);
  c.r[SP].x = sp;
  return true;
}
[[gnu::noinline]] void call_far_words(Core& c, const Decoded* d, uint16_t seg, uint16_t off) {
  push(c, c.s[CS]);
  push(c, d->next);  // a store into code moves the epoch on: the way out notices
  c.set_cs(seg);
  go(c, d, off);
}

// Far transfers: CALL and JMP to seg:off (9Ah, EAh), RETF (CAh, CBh).
template <Model M>
void call_far(Core& c, const Decoded* d) {
  if (stack_edge<M, 2>(c)) return bail<M>(c, d);
  if (!push_far(c, d->next)) [[unlikely]]
    return call_far_words(c, d, d->imm, d->disp);
  c.set_cs(d->imm);
  go_direct(c, d);
}
template <Model M>
void jump_far(Core& c, const Decoded* d) {
  c.set_cs(d->imm);
  go_direct(c, d);
}
[[gnu::noinline]] void ret_far_words(Core& c, const Decoded* d) {
  const uint16_t to = c.pop();
  c.set_cs(c.pop());
  c.r[SP].x = uint16_t(c.r[SP].x + d->imm);
  go(c, d, to);
}
template <Model M>
void ret_far(Core& c, const Decoded* d) {
  if (stack_edge<M, 2>(c)) return bail<M>(c, d);
  const uint32_t a = far_words(c, SS, c.r[SP].x);
  if (a == kApart) [[unlikely]]
    return ret_far_words(c, d);
  const uint32_t to = get32(c.ram + a);
  c.r[SP].x = uint16_t(c.r[SP].x + 4 + d->imm);
  c.set_cs(uint16_t(to >> 16));
  go(c, d, uint16_t(to));
}
// CALL and JMP far through a pointer that wraps.
template <int Op>
[[gnu::noinline]] void far_through_words(Core& c, const Decoded* d, int sreg, uint16_t off) {
  const uint16_t to = c.read16(sreg, off), cs = c.read16(sreg, uint16_t(off + 2));
  if constexpr (Op == 3) return call_far_words(c, d, cs, to);
  c.set_cs(cs);
  go(c, d, to);
}

// FFh /2 to /6: CALL and JMP near through a register or memory, far through
// memory, and PUSH of the operand.
template <int Op, bool Mem, Model M>
void group5(Core& c, const Decoded* d) {
  constexpr bool kFar = Op == 3 || Op == 5;
  uint16_t v, seg = 0;
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    if (traits(M).segment_limits && (off == 0xFFFF || (kFar && off == 0xFFFD))) return bail<M>(c, d);
    if constexpr (kFar) {
      const uint32_t a = far_words(c, d->seg, off);
      if (Op == 3 && stack_edge<M, 2>(c)) return bail<M>(c, d);
      if (a == kApart) [[unlikely]]
        return far_through_words<Op>(c, d, d->seg, off);
      const uint32_t to = get32(c.ram + a);
      v = uint16_t(to), seg = uint16_t(to >> 16);
    } else {
      v = c.read16(d->seg, off);
    }
  } else {
    v = c.r[d->rm].x;
  }
  if constexpr (Op == 2 || Op == 6) {
    if (stack_edge<M>(c)) return bail<M>(c, d);
  }
  if constexpr (Op == 2) {
    if (!push_return(c, d->next)) [[unlikely]]
      return call_near_words(c, d, v);
    go(c, d, v);
  } else if constexpr (Op == 3) {
    if (!push_far(c, d->next)) [[unlikely]]
      return call_far_words(c, d, seg, v);
    c.set_cs(seg);
    go(c, d, v);
  } else if constexpr (Op == 4) {
    go(c, d, v);
  } else if constexpr (Op == 5) {
    c.set_cs(seg);
    go(c, d, v);
  } else {
    if (traits(M).i8086_microcode && !Mem && d->rm == SP) v = uint16_t(c.r[SP].x - 2);
    return push_next<M>(c, d, v);
  }
}

template <int N, Model M>
void jcc_row(FastTables& t) {
  t.reg[0x70 + N] = t.mem[0x70 + N] = jump_if<N, M>;
}

template <Model M>
void add(FastTables& t) {
  jcc_row<0x0, M>(t), jcc_row<0x1, M>(t), jcc_row<0x2, M>(t), jcc_row<0x3, M>(t);
  jcc_row<0x4, M>(t), jcc_row<0x5, M>(t), jcc_row<0x6, M>(t), jcc_row<0x7, M>(t);
  jcc_row<0x8, M>(t), jcc_row<0x9, M>(t), jcc_row<0xA, M>(t), jcc_row<0xB, M>(t);
  jcc_row<0xC, M>(t), jcc_row<0xD, M>(t), jcc_row<0xE, M>(t), jcc_row<0xF, M>(t);
  both(t, 0xC2, ret_near<M>), both(t, 0xC3, ret_near<M>);
  both(t, 0xE0, loop<0xE0, M>), both(t, 0xE1, loop<0xE1, M>);
  both(t, 0xE2, loop<0xE2, M>), both(t, 0xE3, loop<0xE3, M>);
  both(t, 0xE8, call_near<M>), both(t, 0xE9, jump<M>), both(t, 0xEB, jump<M>);
  both(t, 0x9A, call_far<M>), both(t, 0xEA, jump_far<M>);
  both(t, 0xCA, ret_far<M>), both(t, 0xCB, ret_far<M>);
  // FFh /0 /1 are INC and DEC, from the main table; FFh /3 and /5 take memory.
  t.ff[0][2] = group5<2, false, M>, t.ff[1][2] = group5<2, true, M>;
  t.ff[1][3] = group5<3, true, M>;
  t.ff[0][4] = group5<4, false, M>, t.ff[1][4] = group5<4, true, M>;
  t.ff[1][5] = group5<5, true, M>;
  t.ff[0][6] = group5<6, false, M>, t.ff[1][6] = group5<6, true, M>;
}

}  // namespace

template <Model M>
void add_control_handlers(FastTables& t) {
  add<M>(t);
}
CPU_HANDLERS_FOR_EVERY_MODEL(control)

}  // namespace machine
