// The fast path's string instructions, the repeated forms as loops over
// host memory.
#include "machine/cpu/alu.h"
#include "machine/cpu/ops/handlers.h"
#include "machine/cpu/exact_strings.h"

namespace machine {

namespace {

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
CPU_INLINE inline uint8_t* span_down(Core& c, int sreg, uint16_t off, uint32_t n, unsigned size) {
  return off + size < n ? nullptr : c.span(sreg, uint16_t(off + size - n), n);
}

// MOVS or STOS going down: the same bytes as going up, but for a move onto
// its own source further down, which repeats its pattern element by element.
template <unsigned Size>
[[gnu::noinline]] void repeat_down(Core& c, uint8_t* src, uint8_t* dst, uint32_t count) {
  const uint32_t n = count * Size;
  if (!src) {
    if (Size == 1) std::memset(dst, c.r8(0), n);
    else fill16(dst, c.r[AX].x, n);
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
  const uint32_t count = c.r[CX].x;
  if (count == 0) return true;
  const uint32_t n = count * size;
  uint8_t* src = nullptr;
  uint8_t* dst = nullptr;
  if (c.f.has(DF)) [[unlikely]] {
    if constexpr (kind != 0xA4 && kind != 0xAA) {
      return false;
    } else {
      if (kind == 0xA4 && !(src = span_down(c, d->seg, c.r[SI].x, n, size))) return false;
      if (!(dst = span_down(c, ES, c.r[DI].x, n, size))) return false;
      repeat_down<size>(c, src, dst, count);
      if (kind == 0xA4) c.r[SI].x = uint16_t(c.r[SI].x - n);
      c.r[DI].x = uint16_t(c.r[DI].x - n);
      c.r[CX].x = 0;
      if (marked(c.code_map.get() + (dst - c.ram), n, c.map_generation)) [[unlikely]] {
        c.wrote_code(uint32_t(dst - c.ram), n);
        wrote_code = true;
      }
      return true;
    }
  }
  if constexpr (kind == 0xA4 || kind == 0xA6 || kind == 0xAC) {
    src = c.span(d->seg, c.r[SI].x, n);
    if (!src) return false;
  }
  if constexpr (kind != 0xAC) {
    dst = c.span(ES, c.r[DI].x, n);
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
    else fill16(dst, c.r[AX].x, n);
  } else if constexpr (kind == 0xAC) {
    const uint16_t v = element<size>(src, count - 1);
    if (size == 1) c.r8(0) = uint8_t(v);
    else c.r[AX].x = v;
  } else {
    const uint16_t ax = size == 1 ? c.r8(0) : c.r[AX].x;
    const uint8_t* from = kind == 0xA6 ? src : nullptr;
    const uint8_t* end = c.ram + c.mem.size();
    done = d->imm == 0xF3 ? compared<size, true>(from, ax, dst, count, end)
                          : compared<size, false>(from, ax, dst, count, end);
    const uint16_t a = kind == 0xA6 ? element<size>(src, done - 1) : ax;
    alu::sub<W>(c.f, a, element<size>(dst, done - 1));
  }
  const uint16_t moved = uint16_t(done * size);
  if constexpr (kind == 0xA4 || kind == 0xA6 || kind == 0xAC) c.r[SI].x = uint16_t(c.r[SI].x + moved);
  if constexpr (kind != 0xAC) c.r[DI].x = uint16_t(c.r[DI].x + moved);
  c.r[CX].x = uint16_t(c.r[CX].x - done);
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
template <uint8_t Op, Model M>
[[gnu::noinline]] void exact_string(Core& c, const Decoded* d) {
  const uint16_t cs = c.s[CS];
  c.ip = d->next;
  c.ip_start = uint16_t(d->next - d->length);
  c.rep = uint8_t(d->imm);
  c.seg_override = d->seg == DS ? -1 : d->seg;
  c.sp_start = c.r[SP].x;
  c.code_written = false;
  try {
    c.string_op<Op>();
  } catch (const Fault& fault) {
    c.raise(fault);
  }
  c.rep = 0;
  c.seg_override = -1;
  if (c.ip != d->next || c.s[CS] != cs) [[unlikely]] return leave(c, d, c.ip);
  if (c.code_written) [[unlikely]] return leave(c, d, d->next);
  NEXT;
}
template <uint8_t Op, Model M>
[[gnu::noinline]] void repeat(Core& c, const Decoded* d) {
  bool wrote = false;
  if (!fast_repeat<Op>(c, d, wrote)) return exact_string<Op, M>(c, d);
  if (wrote) [[unlikely]] return leave(c, d, d->next);
  NEXT;
}

// MOVS CMPS STOS LODS SCAS: one element as it stands, the repeated forms
// above. A word at offset FFFFh on the 286 is the exact path's fault.
template <uint8_t Op, Model M>
void string_insn(Core& c, const Decoded* d) {
  constexpr bool word = Op & 1;
  constexpr uint8_t kind = Op & 0xFE;
  if (d->imm) return repeat<Op, M>(c, d);
  constexpr bool reads_si = kind == 0xA4 || kind == 0xA6 || kind == 0xAC;
  constexpr bool uses_di = kind != 0xAC;
  const uint16_t si = c.r[SI].x, di = c.r[DI].x;
  const uint32_t from = c.at(d->seg, si), to = c.at(ES, di);
  if constexpr (word) {
    if ((reads_si && wraps(c, si, from)) || (uses_di && wraps(c, di, to))) [[unlikely]]
      return bail<M>(c, d);
  }
  const uint16_t delta = uint16_t(c.f.has(DF) ? (word ? -2 : -1) : (word ? 2 : 1));
  if constexpr (reads_si) c.r[SI].x = uint16_t(si + delta);
  if constexpr (uses_di) c.r[DI].x = uint16_t(di + delta);
  if constexpr (kind == 0xA4) {
    if (word) return put16(c, d, to, get16(c, from));
    return put8(c, d, to, c.ram[from]);
  } else if constexpr (kind == 0xAA) {
    if (word) return put16(c, d, to, c.r[AX].x);
    return put8(c, d, to, c.r8(0));
  } else if constexpr (kind == 0xAC) {
    if (word) c.r[AX].x = get16(c, from);
    else c.r8(0) = c.ram[from];
  } else if constexpr (kind == 0xA6) {
    if (word) alu::sub<16>(c.f, get16(c, from), get16(c, to));
    else alu::sub<8>(c.f, c.ram[from], c.ram[to]);
  } else {
    if (word) alu::sub<16>(c.f, c.r[AX].x, get16(c, to));
    else alu::sub<8>(c.f, c.r8(0), c.ram[to]);
  }
  NEXT;
}

template <Model M>
void add(FastTables& t) {
  both(t, 0xA4, string_insn<0xA4, M>), both(t, 0xA5, string_insn<0xA5, M>);
  both(t, 0xA6, string_insn<0xA6, M>), both(t, 0xA7, string_insn<0xA7, M>);
  both(t, 0xAA, string_insn<0xAA, M>), both(t, 0xAB, string_insn<0xAB, M>);
  both(t, 0xAC, string_insn<0xAC, M>), both(t, 0xAD, string_insn<0xAD, M>);
  both(t, 0xAE, string_insn<0xAE, M>), both(t, 0xAF, string_insn<0xAF, M>);
}

}  // namespace

template <Model M>
void add_string_handlers(FastTables& t) {
  add<M>(t);
}
CPU_HANDLERS_FOR_EVERY_MODEL(string)

}  // namespace machine
