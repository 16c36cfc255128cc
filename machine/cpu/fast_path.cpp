// The decoded fast path: the common instructions as small handlers over a
// decoded entry, run in blocks. Anything unusual (a rarer instruction, more
// than one prefix) runs through step(), the exact form, from the instruction's
// first byte, and ends its block; a handler that meets a 286 fault falls back
// to it before it has changed anything.
#include <cstring>
#include <utility>

#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"
#include "machine/cpu/prefixes.h"
#include "machine/cpu/strings.h"

namespace machine {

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
  const Block* t = d->link;
  if (t->key != key || t->epoch != c.epoch) [[unlikely]] {
    t = &c.blocks[(((key >> 16) << 4) + uint16_t(key)) & (kBlockSlots - 1)];
    if (t->key != key || t->epoch != c.epoch) goto back;
    const_cast<Decoded*>(d)->link = t;
  }
  {
    const uint64_t n = c.icount + d->done;
    c.icount = n;
    if (n >= c.slice_end) [[unlikely]]
      goto back_counted;
  }
  return t->ops[0].run(c, t->ops);
back:
  c.icount += d->done;
back_counted:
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
// The block's end, behind its last instruction.
void end(Core& c, const Decoded* d) { go_direct(c, d); }

// An instruction that only the exact path runs; it ends its block.
template <bool k86>
void exact(Core& c, const Decoded* d) {
  c.icount += d->done;
  c.ip = d->next;
  c.step<k86 ? Model::i8086 : Model::i80286>();
}
// An instruction in code being rewritten: before it runs, its bytes are
// compared with memory, and it is decoded again in place when they changed
// (as the exact form when its length changed: it then ends the block). An
// immediate operand at its end is not compared but read as it stands.
template <bool k86>
[[gnu::noinline]] void check_again(Core& c, const Decoded* d) {
  redecode(k86, c.code, c.s[CS], const_cast<Decoded*>(d));
  NEXT;
}
template <bool k86, int Imm>
void check(Core& c, const Decoded* d) {
  const uint8_t* p = c.code + d->next;
  if (!still(p, *d)) [[unlikely]]
    return check_again<k86>(c, d);
  if constexpr (Imm != 0) {
    p += d->reg;
    uint16_t& imm = const_cast<Decoded*>(d + 1)->imm;
    if constexpr (Imm == 1) imm = p[0];
    else if constexpr (Imm == 2) imm = uint16_t(int8_t(p[0]));
    else imm = uint16_t(p[0] | (p[1] << 8));
  }
  NEXT;
}
// A handler's way out to the exact path before it has changed anything (a 286
// fault about to be raised). Nothing of the block is read after step(): native
// code run from it may run the CPU again and reuse the block.
template <bool k86>
void bail(Core& c, const Decoded* d) {
  c.icount += d->done;
  c.ip = uint16_t(d->next - d->length);
  c.step<k86 ? Model::i8086 : Model::i80286>();
}
// Memory of the decoded path, by linear address. A word is read and written
// in one piece; one that wraps at the end of its segment or of the address
// space (the 286 faults on the first) is left to the exact path (bail).
CPU_INLINE inline bool wraps(const Core& c, uint16_t off, uint32_t a) { return off == 0xFFFF || a == c.mask; }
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
CPU_INLINE inline bool poke16(Core& c, uint16_t seg, uint16_t off, uint16_t v) {
  const uint32_t a = c.linear(seg, off);
  if (wraps(c, off, a)) [[unlikely]] {
    c.code_written = false;
    c.wr16(seg, off, v);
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
  const uint16_t off = uint16_t(c.r[d->base] + c.r[d->index] + d->disp);
  c.ea_off = off;
  c.ea_seg = d->seg;
  return off;
}

// ADD OR ADC SBB AND SUB XOR CMP in their six forms (opcodes 00h-3Dh).
template <int Op, int Form, bool Mem, bool k86>
void alu_form(Core& c, const Decoded* d) {
  constexpr bool kWrites = Op != 7;
  if constexpr (Form == 4) {
    c.r8(0) = uint8_t(alu::op<8>(c.f, Op, c.r8(0), uint8_t(d->imm)));
  } else if constexpr (Form == 5) {
    c.r[AX] = alu::op<16>(c.f, Op, c.r[AX], d->imm);
  } else if constexpr (!Mem) {
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.r8(d->rm), c.r8(d->reg));
      if (kWrites) c.r8(d->rm) = uint8_t(v);
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, c.r[d->rm], c.r[d->reg]);
      if (kWrites) c.r[d->rm] = v;
    } else if constexpr (Form == 2) {
      c.r8(d->reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d->reg), c.r8(d->rm)));
    } else {
      c.r[d->reg] = alu::op<16>(c.f, Op, c.r[d->reg], c.r[d->rm]);
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if constexpr (Form & 1) {
      if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
    }
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.ram[a], c.r8(d->reg));
      if (kWrites) return put8(c, d, a, uint8_t(v));
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, get16(c, a), c.r[d->reg]);
      if (kWrites) return put16(c, d, a, v);
    } else if constexpr (Form == 2) {
      c.r8(d->reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d->reg), c.ram[a]));
    } else {
      c.r[d->reg] = alu::op<16>(c.f, Op, c.r[d->reg], get16(c, a));
    }
  }
  NEXT;
}

// Group 1 (80h-83h): the operation in the reg field, an immediate operand.
template <int W, int Op, bool Mem, bool k86>
void alu_imm(Core& c, const Decoded* d) {
  constexpr bool kWrites = Op != 7;
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, Op, c.r8(d->rm), uint8_t(d->imm));
      if (kWrites) c.r8(d->rm) = uint8_t(v);
    } else {
      uint16_t v = alu::op<16>(c.f, Op, c.r[d->rm], d->imm);
      if (kWrites) c.r[d->rm] = v;
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, Op, c.ram[a], uint8_t(d->imm));
      if (kWrites) return put8(c, d, a, uint8_t(v));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
      uint16_t v = alu::op<16>(c.f, Op, get16(c, a), d->imm);
      if (kWrites) return put16(c, d, a, v);
    }
  }
  NEXT;
}

// MOV between a register and the ModR/M operand (88h-8Bh), and TEST (84h, 85h).
template <int Op, bool Mem, bool k86>
void move(Core& c, const Decoded* d) {
  constexpr bool kWord = Op & 1;
  if constexpr (!Mem) {
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.r8(d->rm) & c.r8(d->reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, c.r[d->rm] & c.r[d->reg]);
    else if constexpr (Op == 0x88) c.r8(d->rm) = c.r8(d->reg);
    else if constexpr (Op == 0x89) c.r[d->rm] = c.r[d->reg];
    else if constexpr (Op == 0x8A) c.r8(d->reg) = c.r8(d->rm);
    else c.r[d->reg] = c.r[d->rm];
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if (kWord && wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.ram[a] & c.r8(d->reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, get16(c, a) & c.r[d->reg]);
    else if constexpr (Op == 0x88) return put8(c, d, a, c.r8(d->reg));
    else if constexpr (Op == 0x89) return put16(c, d, a, c.r[d->reg]);
    else if constexpr (Op == 0x8A) c.r8(d->reg) = c.ram[a];
    else c.r[d->reg] = get16(c, a);
  }
  NEXT;
}

// MOV r/m, imm (C6h /0, C7h /0).
template <int W, bool Mem, bool k86>
void move_imm(Core& c, const Decoded* d) {
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d->rm) = uint8_t(d->imm);
    else c.r[d->rm] = d->imm;
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if constexpr (W == 8) {
      return put8(c, d, a, uint8_t(d->imm));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
      return put16(c, d, a, d->imm);
    }
  }
  NEXT;
}

// Shifts and rotates by 1, CL or an immediate (D0h-D3h, C0h, C1h), by the
// operation in the reg field.
enum { kBy1, kByCl, kByImm };
template <int W, int By, int Op, bool Mem, bool k86>
void shift(Core& c, const Decoded* d) {
  const unsigned count = By == kBy1 ? 1 : By == kByImm ? d->imm & 31 : k86 ? c.r8(1) : c.r8(1) & 31;
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d->rm) = uint8_t(alu::shift<8, Op>(c.f, c.r8(d->rm), count, k86));
    else c.r[d->rm] = alu::shift<16, Op>(c.f, c.r[d->rm], count, k86);
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if constexpr (W == 8) {
      return put8(c, d, a, uint8_t(alu::shift<8, Op>(c.f, c.ram[a], count, k86)));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
      return put16(c, d, a, alu::shift<16, Op>(c.f, get16(c, a), count, k86));
    }
  }
  NEXT;
}

// The bytes [off, off + n) of a segment when they lie in one piece in memory,
// without wrapping at the end of the segment or of the address space.
CPU_INLINE inline uint8_t* span(Core& c, uint16_t seg, uint16_t off, uint32_t n) {
  const uint32_t a = (uint32_t(seg) << 4) + off;
  if (off + n > 0x10000 || a + n > c.mask + 1) return nullptr;
  return c.ram + a;
}

template <unsigned Size>
CPU_INLINE inline uint16_t element(const uint8_t* p, uint32_t i) {
  if constexpr (Size == 1) return p[i];
  else return uint16_t(p[2 * i] | (p[2 * i + 1] << 8));
}
template <unsigned Size>
CPU_INLINE inline void put_element(uint8_t* p, uint32_t i, uint16_t v) {
  p[Size * i] = uint8_t(v);
  if constexpr (Size == 2) p[2 * i + 1] = uint8_t(v >> 8);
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

// Moves n bytes, at most 32, as memmove does: all are read before any is written.
CPU_INLINE inline void move_short(uint8_t* dst, const uint8_t* src, uint32_t n) {
  uint64_t a, b, x, y;
  if (n >= 16) {
    std::memcpy(&a, src, 8), std::memcpy(&b, src + 8, 8);
    std::memcpy(&x, src + n - 16, 8), std::memcpy(&y, src + n - 8, 8);
    std::memcpy(dst, &a, 8), std::memcpy(dst + 8, &b, 8);
    std::memcpy(dst + n - 16, &x, 8), std::memcpy(dst + n - 8, &y, 8);
  } else if (n >= 8) {
    std::memcpy(&a, src, 8), std::memcpy(&y, src + n - 8, 8);
    std::memcpy(dst, &a, 8), std::memcpy(dst + n - 8, &y, 8);
  } else if (n >= 4) {
    uint32_t p, q;
    std::memcpy(&p, src, 4), std::memcpy(&q, src + n - 4, 4);
    std::memcpy(dst, &p, 4), std::memcpy(dst + n - 4, &q, 4);
  } else if (n >= 2) {
    uint16_t p, q;
    std::memcpy(&p, src, 2), std::memcpy(&q, src + n - 2, 2);
    std::memcpy(dst, &p, 2), std::memcpy(dst + n - 2, &q, 2);
  } else {
    dst[0] = src[0];
  }
}

// Fills n bytes (even) with a word.
CPU_INLINE inline void fill16(uint8_t* dst, uint16_t v, uint32_t n) {
  const uint64_t pattern = 0x0001000100010001ull * v;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(dst + i, &pattern, 8);
  for (; i < n; i += 2) std::memcpy(dst + i, &v, 2);
}

// How many elements REPE (while_equal) or REPNE CMPS or SCAS takes from
// `count`: up to and including the first that ends it. CMPS compares `src`
// with `dst`, SCAS (null src) the value `v`; eight bytes at a time, the last
// eight read past the string where memory goes on (`end`) and masked.
template <unsigned Size, bool while_equal>
CPU_INLINE inline uint32_t compared(const uint8_t* src, uint16_t v, const uint8_t* dst, uint32_t count,
                                    const uint8_t* end) {
  constexpr uint32_t per = 8 / Size;
  constexpr uint64_t kLows = Size == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  constexpr uint64_t kTops = kLows << (8 * Size - 1);
  const uint64_t pattern = kLows * v;
  uint32_t i = 0;
  for (; i < count; i += per) {
    if (dst + Size * i + 8 > end || (src && src + Size * i + 8 > end)) break;
    uint64_t x, y = pattern;
    std::memcpy(&x, dst + Size * i, 8);
    if (src) std::memcpy(&y, src + Size * i, 8);
    x ^= y;  // zero elements where equal
    // Elements that end the loop: a nonzero one under REPE, the first zero
    // one under REPNE (borrows only mark elements above a true zero).
    uint64_t ends = while_equal ? x : (x - kLows) & ~x & kTops;
    if (count - i < per) ends &= (1ull << (8 * Size * (count - i))) - 1;
    if (ends) return i + uint32_t(__builtin_ctzll(ends)) / (8 * Size) + 1;
  }
  for (; i < count; ++i) {
    const uint16_t a = src ? element<Size>(src, i) : v;
    if ((a == element<Size>(dst, i)) != while_equal) return i + 1;
  }
  return count;
}

// The elements of a REP MOVS or STOS going down: the n bytes below the one
// at `off` and that one, when they lie in one piece.
CPU_INLINE inline uint8_t* span_down(Core& c, uint16_t seg, uint16_t off, uint32_t n, unsigned size) {
  return off + size < n ? nullptr : span(c, seg, uint16_t(off + size - n), n);
}

// MOVS or STOS going down: the same bytes as going up, but for a move onto
// its own source further down, which repeats its pattern element by element.
template <unsigned Size>
[[gnu::noinline]] void repeat_down(Core& c, uint8_t* src, uint8_t* dst, uint32_t count) {
  const uint32_t n = count * Size;
  if (!src) {
    if (Size == 1) std::memset(dst, c.r8(0), n);
    else fill16(dst, c.r[AX], n);
  } else if (uint32_t(src - dst) - 1 < n - 1) {
    for (uint32_t i = count; i-- > 0;) put_element<Size>(dst, i, element<Size>(src, i));
  } else {
    std::memmove(dst, src, n);
  }
}

// A REP string instruction over memory that lies in one piece, run as one
// loop over host memory with the result the processor's order gives: a move
// that does not copy onto its own source further on is a memmove, one that
// does repeats its pattern element by element. MOVS and STOS also go down.
// False for anything else (going down otherwise, wrapping), which the exact
// path runs.
template <uint8_t Op>
CPU_INLINE inline bool fast_repeat(Core& c, const Decoded* d, bool& wrote_code) {
  constexpr unsigned size = (Op & 1) + 1;
  constexpr uint8_t kind = Op & 0xFE;
  constexpr int W = size * 8;
  const uint32_t count = c.r[CX];
  if (count == 0) return true;
  const uint32_t n = count * size;
  uint8_t* src = nullptr;
  uint8_t* dst = nullptr;
  if (c.f.has(DF)) [[unlikely]] {
    if constexpr (kind != 0xA4 && kind != 0xAA) {
      return false;
    } else {
      if (kind == 0xA4 && !(src = span_down(c, c.s[d->seg], c.r[SI], n, size))) return false;
      if (!(dst = span_down(c, c.s[ES], c.r[DI], n, size))) return false;
      repeat_down<size>(c, src, dst, count);
      if (kind == 0xA4) c.r[SI] = uint16_t(c.r[SI] - n);
      c.r[DI] = uint16_t(c.r[DI] - n);
      c.r[CX] = 0;
      if (marked(c.code_map.get() + (dst - c.ram), n, c.map_generation)) [[unlikely]] {
        c.wrote_code(uint32_t(dst - c.ram), n);
        wrote_code = true;
      }
      return true;
    }
  }
  if constexpr (kind == 0xA4 || kind == 0xA6 || kind == 0xAC) {
    src = span(c, c.s[d->seg], c.r[SI], n);
    if (!src) return false;
  }
  if constexpr (kind != 0xAC) {
    dst = span(c, c.s[ES], c.r[DI], n);
    if (!dst) return false;
  }
  uint32_t done = count;  // elements taken
  if constexpr (kind == 0xA4) {
    if (uint32_t(dst - src) - 1 < n - 1)  // onto its own source further on
      for (uint32_t i = 0; i < count; ++i) put_element<size>(dst, i, element<size>(src, i));
    else if (n <= 32) move_short(dst, src, n);
    else std::memmove(dst, src, n);
  } else if constexpr (kind == 0xAA) {
    if (size == 1) std::memset(dst, c.r8(0), n);
    else fill16(dst, c.r[AX], n);
  } else if constexpr (kind == 0xAC) {
    const uint16_t v = element<size>(src, count - 1);
    if (size == 1) c.r8(0) = uint8_t(v);
    else c.r[AX] = v;
  } else {
    const uint16_t ax = size == 1 ? c.r8(0) : c.r[AX];
    const uint8_t* from = kind == 0xA6 ? src : nullptr;
    const uint8_t* end = c.ram + Memory::kSize;
    done = d->imm == 0xF3 ? compared<size, true>(from, ax, dst, count, end)
                          : compared<size, false>(from, ax, dst, count, end);
    const uint16_t a = kind == 0xA6 ? element<size>(src, done - 1) : ax;
    alu::sub<W>(c.f, a, element<size>(dst, done - 1));
  }
  const uint16_t moved = uint16_t(done * size);
  if constexpr (kind == 0xA4 || kind == 0xA6 || kind == 0xAC) c.r[SI] = uint16_t(c.r[SI] + moved);
  if constexpr (kind != 0xAC) c.r[DI] = uint16_t(c.r[DI] + moved);
  c.r[CX] = uint16_t(c.r[CX] - done);
  if constexpr (kind == 0xA4 || kind == 0xAA) {
    if (marked(c.code_map.get() + (dst - c.ram), n, c.map_generation)) [[unlikely]] {
      c.wrote_code(uint32_t(dst - c.ram), n);
      wrote_code = true;
    }
  }
  return true;
}

// A string instruction as the exact path runs it, for what the loop above does
// not take. A 286 fault moves CS:IP and leaves the block, as does a store into code.
template <uint8_t Op, bool k86>
[[gnu::noinline]] void exact_string(Core& c, const Decoded* d) {
  const uint16_t cs = c.s[CS];
  c.ip = d->next;
  c.ip_start = uint16_t(d->next - d->length);
  c.rep = uint8_t(d->imm);
  c.seg_override = d->seg == DS ? -1 : d->seg;
  c.code_written = false;
  c.string_op<Op>();
  c.rep = 0;
  c.seg_override = -1;
  if (c.ip != d->next || c.s[CS] != cs) [[unlikely]] return leave(c, d, c.ip);
  if (c.code_written) [[unlikely]] return leave(c, d, d->next);
  NEXT;
}
template <uint8_t Op, bool k86>
[[gnu::noinline]] void repeat(Core& c, const Decoded* d) {
  bool wrote = false;
  if (!fast_repeat<Op>(c, d, wrote)) return exact_string<Op, k86>(c, d);
  if (wrote) [[unlikely]] return leave(c, d, d->next);
  NEXT;
}

// MOVS CMPS STOS LODS SCAS: one element as it stands, the repeated forms
// above. A word at offset FFFFh on the 286 is the exact path's fault.
template <uint8_t Op, bool k86>
void string_insn(Core& c, const Decoded* d) {
  constexpr bool word = Op & 1;
  constexpr uint8_t kind = Op & 0xFE;
  if (d->imm) return repeat<Op, k86>(c, d);
  constexpr bool reads_si = kind == 0xA4 || kind == 0xA6 || kind == 0xAC;
  constexpr bool uses_di = kind != 0xAC;
  const uint16_t si = c.r[SI], di = c.r[DI];
  const uint32_t from = c.linear(c.s[d->seg], si), to = c.linear(c.s[ES], di);
  if constexpr (word) {
    if ((reads_si && wraps(c, si, from)) || (uses_di && wraps(c, di, to))) [[unlikely]]
      return bail<k86>(c, d);
  }
  const uint16_t delta = uint16_t(c.f.has(DF) ? (word ? -2 : -1) : (word ? 2 : 1));
  if constexpr (reads_si) c.r[SI] = uint16_t(si + delta);
  if constexpr (uses_di) c.r[DI] = uint16_t(di + delta);
  if constexpr (kind == 0xA4) {
    if (word) return put16(c, d, to, get16(c, from));
    return put8(c, d, to, c.ram[from]);
  } else if constexpr (kind == 0xAA) {
    if (word) return put16(c, d, to, c.r[AX]);
    return put8(c, d, to, c.r8(0));
  } else if constexpr (kind == 0xAC) {
    if (word) c.r[AX] = get16(c, from);
    else c.r8(0) = c.ram[from];
  } else if constexpr (kind == 0xA6) {
    if (word) alu::sub<16>(c.f, get16(c, from), get16(c, to));
    else alu::sub<8>(c.f, c.ram[from], c.ram[to]);
  } else {
    if (word) alu::sub<16>(c.f, c.r[AX], get16(c, to));
    else alu::sub<8>(c.f, c.r8(0), c.ram[to]);
  }
  NEXT;
}

// Group 3 (F6h, F7h) by the reg field: TEST imm, NOT, NEG, MUL, IMUL, DIV,
// IDIV. A divide error goes the exact way, before anything has changed.
template <int W, int Op, bool k86>
CPU_INLINE inline bool group3_op(Core& c, const Decoded* d, uint16_t v, uint16_t& out) {
  constexpr uint16_t mask = alu::kMask<W>;
  if constexpr (Op < 2) {
    alu::logic<W>(c.f, v & d->imm);
  } else if constexpr (Op == 2) {
    out = uint16_t(~v) & mask;
  } else if constexpr (Op == 3) {
    out = alu::sub<W>(c.f, 0, v);
  } else if constexpr (Op == 4) {
    const uint32_t p = uint32_t(W == 8 ? c.r8(0) : c.r[AX]) * v;
    const bool high = p >> W;
    c.r[AX] = uint16_t(p);
    if (W == 16) c.r[DX] = uint16_t(p >> 16);
    c.f.result<W>(uint16_t(p) & mask, high, high, false);
  } else if constexpr (Op == 5) {
    const int32_t p = W == 8 ? int32_t(int8_t(c.r8(0))) * int8_t(v) : int32_t(int16_t(c.r[AX])) * int16_t(v);
    const bool high = W == 8 ? p != int8_t(p) : p != int16_t(p);
    c.r[AX] = uint16_t(p);
    if (W == 16) c.r[DX] = uint16_t(uint32_t(p) >> 16);
    c.f.result<W>(uint16_t(p) & mask, high, high, false);
  } else if constexpr (Op == 6) {
    if (v == 0) return false;
    const uint32_t n = W == 8 ? c.r[AX] : (uint32_t(c.r[DX]) << 16) | c.r[AX];
    const uint32_t q = n / v;
    if (q > mask) return false;
    if (W == 8) c.r8(0) = uint8_t(q), c.r8(4) = uint8_t(n % v);
    else c.r[AX] = uint16_t(q), c.r[DX] = uint16_t(n % v);
  } else {
    const int32_t n = W == 8 ? int16_t(c.r[AX]) : int32_t((uint32_t(c.r[DX]) << 16) | c.r[AX]);
    const int32_t by = W == 8 ? int8_t(v) : int16_t(v);
    int32_t q, rem;
    if (!alu::idiv<W>(n, by, k86, q, rem)) return false;
    if (W == 8) c.r8(0) = uint8_t(q), c.r8(4) = uint8_t(rem);
    else c.r[AX] = uint16_t(q), c.r[DX] = uint16_t(rem);
  }
  return true;
}
template <int W, int Op, bool Mem, bool k86>
void group3(Core& c, const Decoded* d) {
  constexpr bool kWrites = Op == 2 || Op == 3;
  uint16_t out = 0;
  if constexpr (!Mem) {
    const uint16_t v = W == 8 ? c.r8(d->rm) : c.r[d->rm];
    if (!group3_op<W, Op, k86>(c, d, v, out)) [[unlikely]] return bail<k86>(c, d);
    if constexpr (kWrites) {
      if (W == 8) c.r8(d->rm) = uint8_t(out);
      else c.r[d->rm] = out;
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if (W == 16 && wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
    const uint16_t v = W == 8 ? c.ram[a] : get16(c, a);
    if (!group3_op<W, Op, k86>(c, d, v, out)) [[unlikely]] return bail<k86>(c, d);
    if constexpr (kWrites) {
      if (W == 8) return put8(c, d, a, uint8_t(out));
      return put16(c, d, a, out);
    }
  }
  NEXT;
}

// IMUL reg, r/m, imm (69h, 6Bh: 186 and later).
template <bool ByteImm, bool Mem, bool k86>
void imul_imm(Core& c, const Decoded* d) {
  uint16_t v;
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
    v = get16(c, a);
  } else {
    v = c.r[d->rm];
  }
  const int32_t p = int32_t(int16_t(v)) * (ByteImm ? int8_t(d->imm) : int16_t(d->imm));
  const bool high = p != int16_t(p);
  c.r[d->reg] = uint16_t(p);
  c.f.result<16>(uint16_t(p), high, high, false);
  NEXT;
}

// INC and DEC of the ModR/M operand (FEh /0 /1, FFh /0 /1).
template <int W, bool Mem, bool k86>
void inc_dec(Core& c, const Decoded* d) {
  const bool down = d->reg & 1;
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint8_t& x = c.r8(d->rm);
      x = uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x));
    } else {
      uint16_t& x = c.r[d->rm];
      x = down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x);
    }
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if constexpr (W == 8) {
      uint8_t x = c.ram[a];
      return put8(c, d, a, uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x)));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
      uint16_t x = get16(c, a);
      return put16(c, d, a, down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x));
    }
  }
  NEXT;
}

template <bool k86>
void inc16(Core& c, const Decoded* d) {
  c.r[d->reg] = alu::inc<16>(c.f, c.r[d->reg]);
  NEXT;
}
template <bool k86>
void dec16(Core& c, const Decoded* d) {
  c.r[d->reg] = alu::dec<16>(c.f, c.r[d->reg]);
  NEXT;
}

// The 286 raises INT 13 for a stack word at offset FFFFh; the exact path does.
template <bool k86, unsigned Words = 1>
CPU_INLINE inline bool stack_edge(const Core& c) {
  return !k86 && (c.r[SP] & 1) && (c.r[SP] < 2 * Words || c.r[SP] > 0xFFFF - 2 * Words);
}
CPU_INLINE inline bool push(Core& c, uint16_t v) {
  c.r[SP] -= 2;
  return poke16(c, c.s[SS], c.r[SP], v);
}
// PUSH as a handler's last step; a word that wraps (SP = 1: the 286 faults)
// goes the exact way.
template <bool k86>
CPU_INLINE inline void push_next(Core& c, const Decoded* d, uint16_t v) {
  const uint16_t sp = uint16_t(c.r[SP] - 2);
  const uint32_t a = c.linear(c.s[SS], sp);
  if (wraps(c, sp, a)) [[unlikely]] return bail<k86>(c, d);
  c.r[SP] = sp;
  return put16(c, d, a, v);
}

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

// A conditional jump taken leaves the block; one not taken runs on in it.
template <int Cond, bool k86>
void jump_if(Core& c, const Decoded* d) {
  if (c.condition(Cond)) return go_direct(c, d);
  NEXT;
}
template <int Op, bool k86>
void loop(Core& c, const Decoded* d) {
  bool taken;
  if constexpr (Op == 0xE3) taken = c.r[CX] == 0;
  else if constexpr (Op == 0xE2) taken = --c.r[CX] != 0;
  else if constexpr (Op == 0xE1) taken = --c.r[CX] != 0 && c.f.zf();
  else taken = --c.r[CX] != 0 && !c.f.zf();
  if (taken) return go_direct(c, d);
  NEXT;
}
template <bool k86>
void jump(Core& c, const Decoded* d) {
  go_direct(c, d);
}
// A near call's return address as one store where the word lies in one piece
// and holds no code; anything else goes out of line, so that the calls need
// no frame. True when it went onto the stack.
CPU_INLINE inline bool push_return(Core& c, uint16_t ip) {
  const uint16_t sp = uint16_t(c.r[SP] - 2);
  const uint32_t a = c.linear(c.s[SS], sp);
  if (wraps(c, sp, a) || c.marked(a) || c.marked(a + 1)) [[unlikely]]
    return false;
  std::memcpy(c.ram + a, &ip, 2);
  c.r[SP] = sp;
  return true;
}
[[gnu::noinline]] void call_near_words(Core& c, const Decoded* d, uint16_t target) {
  push(c, d->next);  // a store into code moves the epoch on: the way out notices
  go(c, d, target);
}
template <bool k86>
void call_near(Core& c, const Decoded* d) {
  if (stack_edge<k86>(c)) return bail<k86>(c, d);
  if (!push_return(c, d->next)) [[unlikely]]
    return call_near_words(c, d, d->disp);
  go_direct(c, d);
}
template <bool k86>
void ret_near(Core& c, const Decoded* d) {
  if (stack_edge<k86>(c)) return bail<k86>(c, d);
  const uint16_t to = c.pop();
  c.r[SP] = uint16_t(c.r[SP] + d->imm);
  go(c, d, to);
}

template <bool k86>
void mov8_imm(Core& c, const Decoded* d) {
  c.r8(d->reg) = uint8_t(d->imm);
  NEXT;
}
template <bool k86>
void mov16_imm(Core& c, const Decoded* d) {
  c.r[d->reg] = d->imm;
  NEXT;
}
template <bool k86>
void test_al(Core& c, const Decoded* d) {
  alu::logic<8>(c.f, c.r8(0) & uint8_t(d->imm));
  NEXT;
}
template <bool k86>
void test_ax(Core& c, const Decoded* d) {
  alu::logic<16>(c.f, c.r[AX] & d->imm);
  NEXT;
}
template <bool k86>
void nop(Core& c, const Decoded* d) {
  NEXT;
}
template <bool k86>
void xchg_ax(Core& c, const Decoded* d) {
  uint16_t v = c.r[d->reg];
  c.r[d->reg] = c.r[AX];
  c.r[AX] = v;
  NEXT;
}
template <bool k86>
void cbw(Core& c, const Decoded* d) {
  c.r[AX] = uint16_t(int8_t(c.r8(0)));
  NEXT;
}
template <bool k86>
void cwd(Core& c, const Decoded* d) {
  c.r[DX] = (c.r[AX] & 0x8000) ? 0xFFFF : 0;
  NEXT;
}
template <bool k86>
void clc(Core& c, const Decoded* d) {
  c.f.set_cf(false);
  NEXT;
}
template <bool k86>
void stc(Core& c, const Decoded* d) {
  c.f.set_cf(true);
  NEXT;
}
template <bool k86>
void cmc(Core& c, const Decoded* d) {
  c.f.complement_cf();
  NEXT;
}
template <bool k86>
void cld(Core& c, const Decoded* d) {
  c.f.put(DF, false);
  NEXT;
}
template <bool k86>
void std_(Core& c, const Decoded* d) {
  c.f.put(DF, true);
  NEXT;
}
template <bool k86>
void lea(Core& c, const Decoded* d) {
  c.r[d->reg] = address(c, d);
  NEXT;
}

// MOV between AL/AX and a direct address (A0h-A3h).
template <int Op, bool k86>
void move_direct(Core& c, const Decoded* d) {
  const uint16_t off = d->disp;
  const uint32_t a = c.linear(c.s[d->seg], off);
  if ((Op & 1) && wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
  if constexpr (Op == 0xA0) c.r8(0) = c.ram[a];
  else if constexpr (Op == 0xA1) c.r[AX] = get16(c, a);
  else if constexpr (Op == 0xA2) return put8(c, d, a, c.r8(0));
  else return put16(c, d, a, c.r[AX]);
  NEXT;
}

// Far transfers move two words (a far pointer, the stack's CS:IP) as one
// access where they lie in one piece (and, stored, hold no code); anything
// else goes word by word, out of line, so that the handlers need no frame.
// The linear address of the two words at seg:off when they lie in one piece, else ~0.
constexpr uint32_t kApart = ~0u;
CPU_INLINE inline uint32_t far_words(const Core& c, uint16_t seg, uint16_t off) {
  const uint32_t a = c.linear(seg, off);
  return off > 0xFFFC || a + 3 > c.mask ? kApart : a;
}
CPU_INLINE inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// True when CS:ip went onto the stack.
CPU_INLINE inline bool push_far(Core& c, uint16_t ip) {
  const uint16_t sp = uint16_t(c.r[SP] - 4);
  const uint32_t a = far_words(c, c.s[SS], sp);
  if (a == kApart) [[unlikely]]
    return false;
  const uint32_t marks = get32(c.code_map.get() + a) ^ (0x01010101u * c.map_generation);
  if ((marks - 0x01010101u) & ~marks & 0x80808080u) [[unlikely]]  // a zero byte: a mark matches
    return false;
  const uint32_t v = ip | uint32_t(c.s[CS]) << 16;
  std::memcpy(c.ram + a, &v, 4);
  c.r[SP] = sp;
  return true;
}
[[gnu::noinline]] void call_far_words(Core& c, const Decoded* d, uint16_t seg, uint16_t off) {
  push(c, c.s[CS]);
  push(c, d->next);  // a store into code moves the epoch on: the way out notices
  c.set_cs(seg);
  go(c, d, off);
}

// Far transfers: CALL and JMP to seg:off (9Ah, EAh), RETF (CAh, CBh).
template <bool k86>
void call_far(Core& c, const Decoded* d) {
  if (stack_edge<k86, 2>(c)) return bail<k86>(c, d);
  if (!push_far(c, d->next)) [[unlikely]]
    return call_far_words(c, d, d->imm, d->disp);
  c.set_cs(d->imm);
  go_direct(c, d);
}
template <bool k86>
void jump_far(Core& c, const Decoded* d) {
  c.set_cs(d->imm);
  go_direct(c, d);
}
[[gnu::noinline]] void ret_far_words(Core& c, const Decoded* d) {
  const uint16_t to = c.pop();
  c.set_cs(c.pop());
  c.r[SP] = uint16_t(c.r[SP] + d->imm);
  go(c, d, to);
}
template <bool k86>
void ret_far(Core& c, const Decoded* d) {
  if (stack_edge<k86, 2>(c)) return bail<k86>(c, d);
  const uint32_t a = far_words(c, c.s[SS], c.r[SP]);
  if (a == kApart) [[unlikely]]
    return ret_far_words(c, d);
  const uint32_t to = get32(c.ram + a);
  c.r[SP] = uint16_t(c.r[SP] + 4 + d->imm);
  c.set_cs(uint16_t(to >> 16));
  go(c, d, uint16_t(to));
}
// CALL and JMP far through a pointer that wraps.
template <int Op>
[[gnu::noinline]] void far_through_words(Core& c, const Decoded* d, uint16_t seg, uint16_t off) {
  const uint16_t to = c.rd16(seg, off), cs = c.rd16(seg, uint16_t(off + 2));
  if constexpr (Op == 3) return call_far_words(c, d, cs, to);
  c.set_cs(cs);
  go(c, d, to);
}

// FFh /2 to /6: CALL and JMP near through a register or memory, far through
// memory, and PUSH of the operand.
template <int Op, bool Mem, bool k86>
void group5(Core& c, const Decoded* d) {
  constexpr bool kFar = Op == 3 || Op == 5;
  uint16_t v, seg = 0;
  if constexpr (Mem) {
    const uint16_t off = address(c, d), s = c.s[d->seg];
    if (!k86 && (off == 0xFFFF || (kFar && off == 0xFFFD))) return bail<k86>(c, d);
    if constexpr (kFar) {
      const uint32_t a = far_words(c, s, off);
      if (Op == 3 && stack_edge<k86, 2>(c)) return bail<k86>(c, d);
      if (a == kApart) [[unlikely]]
        return far_through_words<Op>(c, d, s, off);
      const uint32_t to = get32(c.ram + a);
      v = uint16_t(to), seg = uint16_t(to >> 16);
    } else {
      v = c.rd16(s, off);
    }
  } else {
    v = c.r[d->rm];
  }
  if constexpr (Op == 2 || Op == 6) {
    if (stack_edge<k86>(c)) return bail<k86>(c, d);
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
    if (k86 && !Mem && d->rm == SP) v = uint16_t(c.r[SP] - 2);
    return push_next<k86>(c, d, v);
  }
}

// Segment registers: MOV r/m, sreg (8Ch); MOV ES or DS, r/m (8Eh); PUSH
// sreg; POP ES or DS. MOV and POP of SS or CS are left to the exact path.
template <bool Mem, bool k86>
void move_from_seg(Core& c, const Decoded* d) {
  const uint16_t v = c.s[d->reg & 3];
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
    return put16(c, d, a, v);
  } else {
    c.r[d->rm] = v;
  }
  NEXT;
}
template <bool Mem, bool k86>
void move_to_seg(Core& c, const Decoded* d) {
  uint16_t v;
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
    v = get16(c, a);
  } else {
    v = c.r[d->rm];
  }
  c.s[d->reg & 3] = v;
  NEXT;
}
template <bool k86>
void push_seg(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, c.s[d->reg]);
}
template <bool k86>
void pop_seg(Core& c, const Decoded* d) {
  return pop_into<k86>(c, d, c.s[d->reg]);
}

// LES and LDS (C4h, C5h) from memory.
template <int Seg, bool k86>
void load_far(Core& c, const Decoded* d) {
  const uint16_t off = address(c, d), seg = c.s[d->seg], high = uint16_t(off + 2);
  const uint32_t a = c.linear(seg, off), b = c.linear(seg, high);
  if (wraps(c, off, a) || wraps(c, high, b)) [[unlikely]] return bail<k86>(c, d);
  c.r[d->reg] = get16(c, a);
  c.s[Seg] = get16(c, b);
  NEXT;
}

// XCHG of a register and the ModR/M operand (86h, 87h).
template <int W, bool Mem, bool k86>
void exchange(Core& c, const Decoded* d) {
  if constexpr (!Mem) {
    if constexpr (W == 8) std::swap(c.r8(d->reg), c.r8(d->rm));
    else std::swap(c.r[d->reg], c.r[d->rm]);
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.linear(c.s[d->seg], off);
    if constexpr (W == 8) {
      const uint8_t v = c.ram[a], x = c.r8(d->reg);
      c.r8(d->reg) = v;
      return put8(c, d, a, x);
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<k86>(c, d);
      const uint16_t v = get16(c, a), x = c.r[d->reg];
      c.r[d->reg] = v;
      return put16(c, d, a, x);
    }
  }
  NEXT;
}

template <bool k86>
void xlat(Core& c, const Decoded* d) {
  c.r8(0) = c.rd8(c.s[d->seg], uint16_t(c.r[BX] + c.r8(0)));
  NEXT;
}
template <bool k86>
void lahf(Core& c, const Decoded* d) {
  c.r8(4) = uint8_t(c.f.get());
  NEXT;
}
template <bool k86>
void sahf(Core& c, const Decoded* d) {
  c.set_flags(uint16_t((c.f.get() & 0xFF00) | c.r8(4)));
  NEXT;
}
template <bool k86>
void pushf(Core& c, const Decoded* d) {
  return push_next<k86>(c, d, c.f.get());
}

#undef NEXT

// Handler tables by opcode, for the register and the memory forms of ModR/M.
struct Table {
  Handler reg[256];
  Handler mem[256];
};

template <int Op, bool k86>
constexpr void alu_row(Table& t) {
  t.reg[Op] = alu_form<(Op >> 3), (Op & 7), false, k86>;
  t.mem[Op] = alu_form<(Op >> 3), (Op & 7), true, k86>;
}
template <int Base, bool k86>
constexpr void alu_rows(Table& t) {
  alu_row<Base + 0, k86>(t), alu_row<Base + 1, k86>(t), alu_row<Base + 2, k86>(t);
  alu_row<Base + 3, k86>(t), alu_row<Base + 4, k86>(t), alu_row<Base + 5, k86>(t);
}
template <int Op, bool k86>
constexpr void move_row(Table& t) {
  t.reg[Op] = move<Op, false, k86>;
  t.mem[Op] = move<Op, true, k86>;
}
template <int N, bool k86>
constexpr void jcc_row(Table& t) {
  t.reg[0x70 + N] = t.mem[0x70 + N] = jump_if<N, k86>;
}
template <bool k86>
constexpr void both(Table& t, int op, Handler h) {
  t.reg[op] = t.mem[op] = h;
}

template <bool k86>
constexpr Table make_table() {
  Table t{};
  for (int op = 0; op < 256; ++op) t.reg[op] = t.mem[op] = exact<k86>;
  alu_rows<0x00, k86>(t), alu_rows<0x08, k86>(t), alu_rows<0x10, k86>(t), alu_rows<0x18, k86>(t);
  alu_rows<0x20, k86>(t), alu_rows<0x28, k86>(t), alu_rows<0x30, k86>(t), alu_rows<0x38, k86>(t);
  for (int op = 0x40; op < 0x48; ++op) both<k86>(t, op, inc16<k86>);
  for (int op = 0x48; op < 0x50; ++op) both<k86>(t, op, dec16<k86>);
  for (int op = 0x50; op < 0x58; ++op) both<k86>(t, op, op == 0x54 ? push_sp<k86> : push16<k86>);
  for (int op = 0x58; op < 0x60; ++op) both<k86>(t, op, pop16<k86>);
  jcc_row<0x0, k86>(t), jcc_row<0x1, k86>(t), jcc_row<0x2, k86>(t), jcc_row<0x3, k86>(t);
  jcc_row<0x4, k86>(t), jcc_row<0x5, k86>(t), jcc_row<0x6, k86>(t), jcc_row<0x7, k86>(t);
  jcc_row<0x8, k86>(t), jcc_row<0x9, k86>(t), jcc_row<0xA, k86>(t), jcc_row<0xB, k86>(t);
  jcc_row<0xC, k86>(t), jcc_row<0xD, k86>(t), jcc_row<0xE, k86>(t), jcc_row<0xF, k86>(t);
  move_row<0x84, k86>(t), move_row<0x85, k86>(t);
  move_row<0x88, k86>(t), move_row<0x89, k86>(t), move_row<0x8A, k86>(t), move_row<0x8B, k86>(t);
  t.mem[0x8D] = lea<k86>;
  both<k86>(t, 0x90, nop<k86>);
  for (int op = 0x91; op < 0x98; ++op) both<k86>(t, op, xchg_ax<k86>);
  both<k86>(t, 0x98, cbw<k86>), both<k86>(t, 0x99, cwd<k86>);
  both<k86>(t, 0xA0, move_direct<0xA0, k86>), both<k86>(t, 0xA1, move_direct<0xA1, k86>);
  both<k86>(t, 0xA2, move_direct<0xA2, k86>), both<k86>(t, 0xA3, move_direct<0xA3, k86>);
  both<k86>(t, 0xA8, test_al<k86>), both<k86>(t, 0xA9, test_ax<k86>);
  for (int op = 0xB0; op < 0xB8; ++op) both<k86>(t, op, mov8_imm<k86>);
  for (int op = 0xB8; op < 0xC0; ++op) both<k86>(t, op, mov16_imm<k86>);
  both<k86>(t, 0xC2, ret_near<k86>), both<k86>(t, 0xC3, ret_near<k86>);
  t.reg[0xC6] = move_imm<8, false, k86>, t.mem[0xC6] = move_imm<8, true, k86>;
  t.reg[0xC7] = move_imm<16, false, k86>, t.mem[0xC7] = move_imm<16, true, k86>;
  both<k86>(t, 0xA4, string_insn<0xA4, k86>), both<k86>(t, 0xA5, string_insn<0xA5, k86>);
  both<k86>(t, 0xA6, string_insn<0xA6, k86>), both<k86>(t, 0xA7, string_insn<0xA7, k86>);
  both<k86>(t, 0xAA, string_insn<0xAA, k86>), both<k86>(t, 0xAB, string_insn<0xAB, k86>);
  both<k86>(t, 0xAC, string_insn<0xAC, k86>), both<k86>(t, 0xAD, string_insn<0xAD, k86>);
  both<k86>(t, 0xAE, string_insn<0xAE, k86>), both<k86>(t, 0xAF, string_insn<0xAF, k86>);
  both<k86>(t, 0xE0, loop<0xE0, k86>), both<k86>(t, 0xE1, loop<0xE1, k86>);
  both<k86>(t, 0xE2, loop<0xE2, k86>), both<k86>(t, 0xE3, loop<0xE3, k86>);
  both<k86>(t, 0xE8, call_near<k86>), both<k86>(t, 0xE9, jump<k86>), both<k86>(t, 0xEB, jump<k86>);
  both<k86>(t, 0xF5, cmc<k86>), both<k86>(t, 0xF8, clc<k86>), both<k86>(t, 0xF9, stc<k86>);
  both<k86>(t, 0xFC, cld<k86>), both<k86>(t, 0xFD, std_<k86>);
  both<k86>(t, 0x9A, call_far<k86>), both<k86>(t, 0xEA, jump_far<k86>);
  both<k86>(t, 0xCA, ret_far<k86>), both<k86>(t, 0xCB, ret_far<k86>);
  t.reg[0x8C] = move_from_seg<false, k86>, t.mem[0x8C] = move_from_seg<true, k86>;
  t.reg[0x8E] = move_to_seg<false, k86>, t.mem[0x8E] = move_to_seg<true, k86>;
  for (int op : {0x06, 0x0E, 0x16, 0x1E}) both<k86>(t, op, push_seg<k86>);
  for (int op : {0x07, 0x1F}) both<k86>(t, op, pop_seg<k86>);
  t.mem[0xC4] = load_far<ES, k86>, t.mem[0xC5] = load_far<DS, k86>;
  t.reg[0x86] = exchange<8, false, k86>, t.mem[0x86] = exchange<8, true, k86>;
  t.reg[0x87] = exchange<16, false, k86>, t.mem[0x87] = exchange<16, true, k86>;
  both<k86>(t, 0xD7, xlat<k86>), both<k86>(t, 0x9F, lahf<k86>), both<k86>(t, 0x9E, sahf<k86>);
  both<k86>(t, 0x9C, pushf<k86>);
  if constexpr (!k86) {  // 186 additions; the 8086 reads these opcodes as others
    both<k86>(t, 0x60, pusha<k86>), both<k86>(t, 0x61, popa<k86>), both<k86>(t, 0xC9, leave_frame<k86>);
    both<k86>(t, 0x68, push_imm<false, k86>), both<k86>(t, 0x6A, push_imm<true, k86>);
    t.reg[0x69] = imul_imm<false, false, k86>, t.mem[0x69] = imul_imm<false, true, k86>;
    t.reg[0x6B] = imul_imm<true, false, k86>, t.mem[0x6B] = imul_imm<true, true, k86>;
  }
  t.reg[0xFE] = inc_dec<8, false, k86>, t.mem[0xFE] = inc_dec<8, true, k86>;
  t.reg[0xFF] = inc_dec<16, false, k86>, t.mem[0xFF] = inc_dec<16, true, k86>;
  return t;
}

template <bool k86>
constexpr Table kTable = make_table<k86>();

// The groups whose reg field names the operation: 80h-83h by width and
// operand form, D0h-D3h by opcode and operand form.
struct Groups {
  Handler alu[2][2][8];
  Handler shift[4][2][8];
  Handler shift_imm[2][2][8];  // C0h, C1h (186 and later)
  Handler group3[2][2][8];
  Handler ff[2][8];
};
template <bool k86, int... Op>
constexpr void group_rows(Groups& g, std::integer_sequence<int, Op...>) {
  ((g.alu[0][0][Op] = alu_imm<8, Op, false, k86>, g.alu[0][1][Op] = alu_imm<8, Op, true, k86>,
    g.alu[1][0][Op] = alu_imm<16, Op, false, k86>, g.alu[1][1][Op] = alu_imm<16, Op, true, k86>),
   ...);
  ((g.shift[0][0][Op] = shift<8, kBy1, Op, false, k86>, g.shift[0][1][Op] = shift<8, kBy1, Op, true, k86>,
    g.shift[1][0][Op] = shift<16, kBy1, Op, false, k86>, g.shift[1][1][Op] = shift<16, kBy1, Op, true, k86>,
    g.shift[2][0][Op] = shift<8, kByCl, Op, false, k86>, g.shift[2][1][Op] = shift<8, kByCl, Op, true, k86>,
    g.shift[3][0][Op] = shift<16, kByCl, Op, false, k86>, g.shift[3][1][Op] = shift<16, kByCl, Op, true, k86>),
   ...);
  ((g.shift_imm[0][0][Op] = shift<8, kByImm, Op, false, k86>, g.shift_imm[0][1][Op] = shift<8, kByImm, Op, true, k86>,
    g.shift_imm[1][0][Op] = shift<16, kByImm, Op, false, k86>,
    g.shift_imm[1][1][Op] = shift<16, kByImm, Op, true, k86>),
   ...);
  ((g.group3[0][0][Op] = group3<8, Op, false, k86>, g.group3[0][1][Op] = group3<8, Op, true, k86>,
    g.group3[1][0][Op] = group3<16, Op, false, k86>, g.group3[1][1][Op] = group3<16, Op, true, k86>),
   ...);
}
template <bool k86>
constexpr Groups make_groups() {
  Groups g{};
  group_rows<k86>(g, std::make_integer_sequence<int, 8>{});
  g.ff[0][0] = g.ff[0][1] = g.ff[1][0] = g.ff[1][1] = nullptr;  // from the main table
  g.ff[0][2] = group5<2, false, k86>, g.ff[1][2] = group5<2, true, k86>;
  g.ff[0][3] = nullptr, g.ff[1][3] = group5<3, true, k86>;
  g.ff[0][4] = group5<4, false, k86>, g.ff[1][4] = group5<4, true, k86>;
  g.ff[0][5] = nullptr, g.ff[1][5] = group5<5, true, k86>;
  g.ff[0][6] = group5<6, false, k86>, g.ff[1][6] = group5<6, true, k86>;
  g.ff[0][7] = g.ff[1][7] = nullptr;
  return g;
}
template <bool k86>
constexpr Groups kGroups = make_groups<k86>();

}  // namespace

Handler fast_handler(bool k86, uint8_t op, bool mem, uint8_t reg) {
  Handler h = k86 ? (mem ? kTable<true>.mem[op] : kTable<true>.reg[op])
                  : (mem ? kTable<false>.mem[op] : kTable<false>.reg[op]);
  if (op >= 0x80 && op <= 0x83) h = k86 ? kGroups<true>.alu[op & 1][mem][reg] : kGroups<false>.alu[op & 1][mem][reg];
  if (op >= 0xD0 && op <= 0xD3)
    h = k86 ? kGroups<true>.shift[op & 3][mem][reg] : kGroups<false>.shift[op & 3][mem][reg];
  if ((op == 0xC0 || op == 0xC1) && !k86) h = kGroups<false>.shift_imm[op & 1][mem][reg];
  if (op == 0xF6 || op == 0xF7) h = k86 ? kGroups<true>.group3[op & 1][mem][reg] : kGroups<false>.group3[op & 1][mem][reg];
  if (op == 0xFF && reg > 1) return k86 ? kGroups<true>.ff[mem][reg] : kGroups<false>.ff[mem][reg];
  // Only the reg fields that the handlers take; the rest of each group is exact.
  if ((op == 0xC6 || op == 0xC7) && reg != 0) return nullptr;
  if (op == 0xFE && reg > 1) return nullptr;
  if (op == 0x8C && !k86 && reg > 3) return nullptr;                  // invalid on the 286
  if (op == 0x8E && (reg & 3) != ES && (reg & 3) != DS) return nullptr;  // CS, SS, invalid
  if (op == 0x8E && !k86 && reg > 3) return nullptr;
  if (h == exact<true> || h == exact<false>) return nullptr;
  return h;
}
Handler exact_handler(bool k86) { return k86 ? exact<true> : exact<false>; }
Handler check_handler(bool k86, unsigned imm_kind) {
  static constexpr Handler kChecks[2][4] = {{check<false, 0>, check<false, 1>, check<false, 2>, check<false, 3>},
                                            {check<true, 0>, check<true, 1>, check<true, 2>, check<true, 3>}};
  return kChecks[k86][imm_kind];
}
bool is_check(Handler h) {
  for (bool k86 : {false, true})
    for (unsigned kind = 0; kind < 4; ++kind)
      if (h == check_handler(k86, kind)) return true;
  return false;
}
Handler end_handler() { return end; }

template <Model M>
void Core::execute() {
  if (!blocks) blocks = std::make_unique<Block[]>(kBlockSlots);
  exit = nullptr;
  if (icount >= forget_writes_at) {
    forget_writes_at = icount + (1 << 20);
    forget_code_writes();
  }
  while (icount < slice_end) {
    if (!code || ip > kDecodedIpLimit || !decoded_path) [[unlikely]] {
      ++icount;
      step<M>();
      continue;
    }
    const uint32_t key = uint32_t(s[CS]) << 16 | ip;
    Block* b = &blocks[((uint32_t(s[CS]) << 4) + ip) & (kBlockSlots - 1)];
    if (b->key != key || b->epoch != epoch) [[unlikely]] block<M>(*b, key);
    if (exit) {  // the way here from the last block, for next time
      const_cast<Decoded*>(exit)->link = b;
      exit = nullptr;
    }
    if (run_end - icount < b->count) [[unlikely]] {
      ++icount;  // the run ends inside the block
      step<M>();
      continue;
    }
    b->ops[0].run(*this, b->ops);  // counts what it runs on its way out
  }
}

template void Core::execute<Model::i8086>();
template void Core::execute<Model::i80286>();

}  // namespace machine
