// The instructions that do not fit the opcode switch of execute.cpp: string
// instructions, the ModR/M groups, decimal adjustment, the 80186/286 additions.
#pragma once
#include <array>

#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"

namespace machine {

inline void Core::ret_near(uint16_t release) {
  ip = pop();
  r[SP] = uint16_t(r[SP] + release);
}

inline void Core::ret_far(uint16_t release) {
  ip = pop();
  set_cs(pop());
  r[SP] = uint16_t(r[SP] + release);
}

// DAA and DAS. The high digit is adjusted for AL above 99h; on the 8086 above
// 9Fh when AF is set, and only that adjustment sets CF.
template <bool k86>
void Core::decimal_adjust(bool subtract) {
  uint8_t al = r8(0);
  const uint8_t old = al;
  const bool old_cf = f.cf();
  const uint8_t limit = k86 && f.af() ? 0x9F : 0x99;
  const int sign = subtract ? -1 : 1;
  bool af = false, cf = false;
  if ((al & 0xF) > 9 || f.af()) {
    cf = !k86 && (old_cf || (subtract ? al < 6 : al > 0xF9));
    al = uint8_t(al + sign * 6);
    af = true;
  }
  if (old > limit || old_cf) {
    al = uint8_t(al + sign * 0x60);
    cf = true;
  }
  r8(0) = al;
  f.result<8>(al, cf, false, af);
}

// AAA and AAS: the 8086 adjusts AL and AH apart, the 286 adjusts AX as a whole.
template <bool k86>
void Core::aaa() {
  const bool adjust = (r8(0) & 0xF) > 9 || f.af();
  if (adjust) {
    if (k86) {
      r8(0) = uint8_t(r8(0) + 6);
      r8(4) = uint8_t(r8(4) + 1);
    } else {
      r[AX] = uint16_t(r[AX] + 0x106);
    }
  }
  r8(0) &= 0xF;
  f.result<8>(r8(0), adjust, false, adjust);
}

template <bool k86>
void Core::aas() {
  const bool adjust = (r8(0) & 0xF) > 9 || f.af();
  if (adjust) {
    if (k86) {
      r8(0) = uint8_t(r8(0) - 6);
    } else {
      r[AX] = uint16_t(r[AX] - 6);
    }
    r8(4) = uint8_t(r8(4) - 1);
  }
  r8(0) &= 0xF;
  f.result<8>(r8(0), adjust, false, adjust);
}

template <bool k86>
void Core::aam(uint8_t base) {
  if (base == 0) {
    // The flags of what the division had got to: zero on the 8086, AL/2 on the 286.
    alu::logic<8>(f, k86 ? 0 : r8(0) >> 1);
    return divide_error<k86>();
  }
  uint8_t al = r8(0);
  r8(4) = uint8_t(al / base);
  r8(0) = uint8_t(al % base);
  alu::logic<8>(f, r8(0));
}

// INT 0: the 8086 returns behind the instruction, the 286 restarts it.
template <bool k86>
void Core::divide_error() {
  if (!k86) ip = ip_start;
  interrupt(0);
}

// One step of a string instruction: its transfer or comparison, and the
// pointers moved on.
template <uint8_t OP>
CPU_INLINE inline void Core::string_step(uint16_t src, uint16_t delta) {
  constexpr bool word = OP & 1;
  constexpr uint8_t kind = OP & 0xFE;
  if constexpr (kind == 0xA4) {
    if (word) wr16(s[ES], r[DI], rd16(src, r[SI]));
    else wr8(s[ES], r[DI], rd8(src, r[SI]));
  } else if constexpr (kind == 0xA6) {
    if (word) alu::sub<16>(f, rd16(src, r[SI]), rd16(s[ES], r[DI]));
    else alu::sub<8>(f, rd8(src, r[SI]), rd8(s[ES], r[DI]));
  } else if constexpr (kind == 0xAA) {
    if (word) wr16(s[ES], r[DI], r[AX]);
    else wr8(s[ES], r[DI], r8(0));
  } else if constexpr (kind == 0xAC) {
    if (word) r[AX] = rd16(src, r[SI]);
    else r8(0) = rd8(src, r[SI]);
  } else if constexpr (kind == 0xAE) {
    if (word) alu::sub<16>(f, r[AX], rd16(s[ES], r[DI]));
    else alu::sub<8>(f, r8(0), rd8(s[ES], r[DI]));
  } else if constexpr (kind == 0x6C) {
    if (word) wr16(s[ES], r[DI], in16(r[DX]));
    else wr8(s[ES], r[DI], in8(r[DX]));
  } else {
    if (word) out16(r[DX], rd16(src, r[SI]));
    else out8(r[DX], rd8(src, r[SI]));
  }
  if constexpr (kind == 0xA4 || kind == 0xA6 || kind == 0xAC || kind == 0x6E) r[SI] += delta;
  if constexpr (kind != 0xAC && kind != 0x6E) r[DI] += delta;
}

// A string instruction, repeated under a REP prefix while CX is not zero (and,
// for CMPS and SCAS, while ZF matches the prefix).
template <uint8_t OP>
CPU_INLINE inline void Core::string_op() {
  constexpr bool word = OP & 1;
  constexpr bool compares = (OP & 0xF6) == 0xA6;
  const uint16_t delta = uint16_t(f.has(DF) ? (word ? -2 : -1) : (word ? 2 : 1));
  const uint16_t src = data_seg();
  if (!rep) {
    if (!(word && limits && string_fault(OP, delta))) string_step<OP>(src, delta);
    return;
  }
  const bool while_equal = rep == 0xF3;
  while (r[CX]) {
    if (word && limits && string_fault(OP, delta)) return;
    string_step<OP>(src, delta);
    --r[CX];
    if (compares && f.zf() != while_equal) break;
  }
}

// A word string access at offset FFFFh on the 286: INT 13, after the pointers
// and CX have moved by as much as the microcode had got to, as the hardware shows.
inline bool Core::string_fault(uint8_t op, uint16_t delta) {
  const bool si = r[SI] == 0xFFFF, di = r[DI] == 0xFFFF;
  unsigned cx_used = 0;
  switch (op) {
    case 0xA5:  // reads [SI], then writes [DI]
      if (!si && !di) return false;
      r[SI] += delta;
      if (!si) r[DI] += delta;
      cx_used = si ? 1 : 2;
      break;
    case 0xA7:  // reads [DI], then [SI]
      if (!si && !di) return false;
      r[DI] += delta;
      if (!di) r[SI] += delta, cx_used = 1;
      break;
    case 0xAB: case 0x6D:  // writes [DI]
      if (!di) return false;
      r[DI] += delta;
      cx_used = 2;
      break;
    case 0xAF:  // reads [DI]
      if (!di) return false;
      r[DI] += delta;
      cx_used = 1;
      break;
    default:  // ADh, 6Fh: reads [SI]
      if (!si) return false;
      r[SI] += delta;
      cx_used = 1;
      break;
  }
  if (rep) r[CX] = uint16_t(r[CX] - cx_used);
  fault(13);
  return true;
}

// F6h/F7h: TEST NOT NEG MUL IMUL DIV IDIV.
template <int W, bool k86>
void Core::group3() {
  constexpr uint16_t mask = alu::kMask<W>;
  if (!decode(fetch8(), W / 8)) return;
  const uint16_t v = W == 8 ? rm8() : rm16();
  auto store = [&](uint16_t x) {
    if (W == 8) set_rm8(uint8_t(x));
    else set_rm16(x);
  };
  switch (reg()) {
    case 0: case 1: {
      uint16_t imm = W == 8 ? fetch8() : fetch16();
      alu::logic<W>(f, v & imm);
      break;
    }
    case 2: store(uint16_t(~v) & mask); break;
    case 3: store(alu::sub<W>(f, 0, v)); break;
    case 4: {
      uint32_t p = uint32_t(W == 8 ? r8(0) : r[AX]) * v;
      bool high = p >> W;
      if (W == 8) r[AX] = uint16_t(p);
      else r[AX] = uint16_t(p), r[DX] = uint16_t(p >> 16);
      f.result<W>(uint16_t(p) & mask, high, high, false);
      break;
    }
    case 5: {
      int32_t p = W == 8 ? int32_t(int8_t(r8(0))) * int8_t(v) : int32_t(int16_t(r[AX])) * int16_t(v);
      if (k86 && rep) p = -p;  // the 8086's microcode negates under a REP prefix
      bool high = W == 8 ? p != int8_t(p) : p != int16_t(p);
      if (W == 8) r[AX] = uint16_t(p);
      else r[AX] = uint16_t(p), r[DX] = uint16_t(uint32_t(p) >> 16);
      f.result<W>(uint16_t(p) & mask, high, high, false);
      break;
    }
    case 6: {
      if (v == 0) return divide_error<k86>();
      uint32_t n = W == 8 ? r[AX] : (uint32_t(r[DX]) << 16) | r[AX];
      uint32_t q = n / v;
      if (q > mask) return divide_error<k86>();
      if (W == 8) r8(0) = uint8_t(q), r8(4) = uint8_t(n % v);
      else r[AX] = uint16_t(q), r[DX] = uint16_t(n % v);
      break;
    }
    default: {
      int32_t n = W == 8 ? int16_t(r[AX]) : int32_t((uint32_t(r[DX]) << 16) | r[AX]);
      int32_t d = W == 8 ? int8_t(v) : int16_t(v);
      int32_t q, rem;
      if (!alu::idiv<W>(n, d, k86, q, rem)) return divide_error<k86>();
      if (k86 && rep) q = -q;  // negated under a REP prefix, as for IMUL
      if (W == 8) r8(0) = uint8_t(q), r8(4) = uint8_t(rem);
      else r[AX] = uint16_t(q), r[DX] = uint16_t(rem);
      break;
    }
  }
}

// FEh: INC and DEC of a byte, and the native stub FE 38 lo hi.
template <bool k86>
void Core::group4() {
  const uint8_t m = fetch8();
  if (m == 0x38) {
    int index = this->m.native_at({s[CS], uint16_t(ip - 2)});
    if (index >= 0) {
      ip = uint16_t(ip + 2);
      return native(index);
    }
  }
  decode(m);
  switch (reg()) {
    case 0: set_rm8(uint8_t(alu::inc<8>(f, rm8()))); break;
    case 1: set_rm8(uint8_t(alu::dec<8>(f, rm8()))); break;
    default:
      if (!k86) invalid();
      break;
  }
}

// FFh: INC DEC CALL CALLF JMP JMPF PUSH; on the 8086 /7 is PUSH too.
template <bool k86>
void Core::group5() {
  const uint8_t m = fetch8();
  const int op = (m >> 3) & 7;
  if (!decode(m, op == 3 || op == 5 ? 4 : 2)) return;
  if (!k86 && push_fault(op == 3 ? 2 : op == 2 || op == 6 ? 1 : 0)) return;
  switch (op) {
    case 0: set_rm16(alu::inc<16>(f, rm16())); break;
    case 1: set_rm16(alu::dec<16>(f, rm16())); break;
    case 2: {
      uint16_t target = rm16();
      push(ip);
      ip = target;
      break;
    }
    case 3: case 5: {
      if (!k86 && is_reg()) return invalid();
      uint16_t off = rd16(ea_segment(), ea_off), seg = rm16_next();
      if (reg() == 3) {
        push(s[CS]);
        push(ip);
      }
      set_cs(seg);
      ip = off;
      break;
    }
    case 4: ip = rm16(); break;
    default:
      if (!k86 && reg() == 7) return invalid();
      if (k86 && is_reg() && (modrm & 7) == SP) push(uint16_t(r[SP] - 2));
      else push(rm16());
      break;
  }
}

// 60h-6Fh on the 286.
inline void Core::ops186(uint8_t op) {
  switch (op) {
    case 0x60: {
      if (push_fault(8)) return;
      uint16_t sp = r[SP];
      for (int i = AX; i <= DI; ++i) push(i == SP ? sp : r[i]);
      break;
    }
    case 0x61:
      if (pop_fault(8)) return;
      for (int i = DI; i >= AX; --i) {
        uint16_t v = pop();
        if (i != SP) r[i] = v;
      }
      break;
    case 0x62: {
      if (!decode(fetch8(), 4)) return;
      if (is_reg()) return invalid();
      int16_t v = int16_t(r[reg()]);
      if (v < int16_t(rd16(ea_segment(), ea_off)) || v > int16_t(rm16_next())) fault(5);
      break;
    }
    case 0x68: case 0x6A: {
      uint16_t v = op == 0x68 ? fetch16() : uint16_t(int8_t(fetch8()));
      if (!push_fault(1)) push(v);
      break;
    }
    case 0x69: case 0x6B: {
      if (!decode(fetch8(), 2)) return;
      int16_t a = int16_t(rm16());
      int16_t b = op == 0x69 ? int16_t(fetch16()) : int8_t(fetch8());
      int32_t p = int32_t(a) * b;
      bool high = p != int16_t(p);
      r[reg()] = uint16_t(p);
      f.result<16>(uint16_t(p), high, high, false);
      break;
    }
    case 0x6C: string_op<0x6C>(); break;
    case 0x6D: string_op<0x6D>(); break;
    case 0x6E: string_op<0x6E>(); break;
    case 0x6F: string_op<0x6F>(); break;
    default: invalid(); break;
  }
}

inline void Core::enter() {
  const uint16_t size = fetch16();
  const uint8_t level = fetch8() & 31;
  if (push_fault(level ? level + 1 : 1)) return;
  push(r[BP]);
  const uint16_t frame = r[SP];
  if (level) {
    for (int i = 1; i < level; ++i) {
      r[BP] -= 2;
      push(rd16(s[SS], r[BP]));
    }
    push(frame);
  }
  r[BP] = frame;
  r[SP] = uint16_t(r[SP] - size);
}

// 0Fh on the 286: of the system instructions only SMSW means something in real
// mode without protected-mode support; the rest raise INT 6.
inline void Core::extended() {
  if (fetch8() == 0x01) {
    if (!decode(fetch8(), 2)) return;
    if (reg() == 4) return set_rm16(0xFFF0);
  }
  invalid();
}

inline void Core::invalid() { fault(6); }

namespace detail {

// Bytes of an instruction after its opcode, without the ModR/M displacement:
// bit 7 set when a ModR/M byte follows, the low bits count immediate bytes.
constexpr uint8_t kModrm = 0x80;
constexpr auto kOperandBytes = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 0x40; ++op) {
    if ((op & 7) < 4) t[op] = kModrm;
    else if ((op & 7) == 4) t[op] = 1;
    else if ((op & 7) == 5) t[op] = 2;
  }
  t[0x0F] = kModrm | 1;  // 286 system instructions: second opcode byte, ModR/M
  t[0x62] = t[0x63] = kModrm;
  t[0x68] = 2, t[0x69] = kModrm | 2, t[0x6A] = 1, t[0x6B] = kModrm | 1;
  for (int op = 0x70; op < 0x80; ++op) t[op] = 1;
  t[0x80] = t[0x82] = t[0x83] = kModrm | 1, t[0x81] = kModrm | 2;
  for (int op = 0x84; op < 0x90; ++op) t[op] = kModrm;
  t[0x9A] = 4;
  t[0xA0] = t[0xA1] = t[0xA2] = t[0xA3] = 2, t[0xA8] = 1, t[0xA9] = 2;
  for (int op = 0xB0; op < 0xB8; ++op) t[op] = 1;
  for (int op = 0xB8; op < 0xC0; ++op) t[op] = 2;
  t[0xC0] = t[0xC1] = kModrm | 1, t[0xC2] = 2, t[0xC4] = t[0xC5] = kModrm;
  t[0xC6] = kModrm | 1, t[0xC7] = kModrm | 2, t[0xC8] = 3, t[0xCA] = 2, t[0xCD] = 1;
  for (int op = 0xD0; op < 0xD4; ++op) t[op] = kModrm;
  t[0xD4] = t[0xD5] = 1;
  for (int op = 0xD8; op < 0xE0; ++op) t[op] = kModrm;
  for (int op = 0xE0; op < 0xE8; ++op) t[op] = 1;
  t[0xE8] = t[0xE9] = 2, t[0xEA] = 4, t[0xEB] = 1;
  t[0xF6] = t[0xF7] = t[0xFE] = t[0xFF] = kModrm;
  return t;
}();

}  // namespace detail

// The 8086 takes any number of prefixes; the run ends the instruction after a
// few, so that a segment full of them still reaches instruction boundaries.
// The 286 raises INT 13 for an instruction longer than ten bytes.
template <bool k86>
bool Core::prefix_overflow(unsigned count) {
  if (k86) return count >= 16;
  if (count < 5) return false;  // nothing else is longer than six bytes
  const uint16_t cs = s[CS];
  const uint8_t op = rd8(cs, ip);
  const uint8_t spec = detail::kOperandBytes[op];
  unsigned length = 1 + (spec & 0x7F);
  if (spec & detail::kModrm) {
    uint16_t at = uint16_t(ip + 1 + (op == 0x0F));
    const uint8_t m = rd8(cs, at);
    length += 1 + (m >= 0xC0 ? 0 : (m & 0xC7) == 0x06 || (m & 0xC0) == 0x80 ? 2 : (m & 0xC0) == 0x40);
    if ((op == 0xF6 || op == 0xF7) && (m & 0x38) < 0x10) length += op == 0xF6 ? 1 : 2;
  }
  if (count + length <= 10) return false;
  fault(13);
  return true;
}

}  // namespace machine
