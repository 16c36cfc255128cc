// The instructions that do not fit the opcode switch of exact_step.cpp: the
// ModR/M groups, decimal adjustment, the 80186/286 additions.
#pragma once
#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"
#include "machine/cpu/exact_strings.h"
#include "machine/cpu/widths.h"

namespace machine {

// Near and far returns and calls at the operand size: IP or EIP, and in real
// mode CS as a word or a dword.
inline void Core::ret_near(uint16_t release) {
  jump_to(opsize32 ? pop_w<32>(*this) : pop());
  set_stack(stack_at(release));
}

inline void Core::ret_far(uint16_t release) {
  if (protected_mode()) return far_return(release);
  const uint32_t off = opsize32 ? pop_w<32>(*this) : pop();
  const uint16_t selector = uint16_t(opsize32 ? pop_w<32>(*this) : pop());
  far_real(selector, off, false);
  set_stack(stack_at(release));
}

inline void Core::call_near(uint32_t target) {
  const uint32_t back = eip;
  jump_to(target);
  if (opsize32) push_w<32>(*this, back);
  else push(uint16_t(back));
}

// A far JMP or CALL (or the end of a RETF) in real mode; an offset beyond
// CS's limit (only a 32-bit one can be) raises #GP(0) before anything moves.
inline void Core::far_real(uint16_t selector, uint32_t offset, bool call) {
  if (offset > seg[CS].limit) throw Fault{kGeneralProtection, 0};
  if (call && opsize32) {
    push_w<32>(*this, s[CS]);
    push_w<32>(*this, eip);
  } else if (call) {
    push(s[CS]);
    push(ip);
  }
  set_cs(selector);
  eip = offset;
}

// DAA and DAS. The high digit is adjusted for AL above 99h; on the 8086 above
// 9Fh when AF is set, and only that adjustment sets CF.
template <Model M>
void Core::decimal_adjust(bool subtract) {
  uint8_t al = r8(0);
  const uint8_t old = al;
  const bool old_cf = f.cf();
  const uint8_t limit = traits(M).i8086_microcode && f.af() ? 0x9F : 0x99;
  const int sign = subtract ? -1 : 1;
  bool af = false, cf = false;
  if ((al & 0xF) > 9 || f.af()) {
    cf = !traits(M).i8086_microcode && (old_cf || (subtract ? al < 6 : al > 0xF9));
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
template <Model M>
void Core::aaa() {
  const bool adjust = (r8(0) & 0xF) > 9 || f.af();
  if (adjust) {
    if (traits(M).i8086_microcode) {
      r8(0) = uint8_t(r8(0) + 6);
      r8(4) = uint8_t(r8(4) + 1);
    } else {
      r[AX].x = uint16_t(r[AX].x + 0x106);
    }
  }
  r8(0) &= 0xF;
  f.result<8>(r8(0), adjust, false, adjust);
}

template <Model M>
void Core::aas() {
  const bool adjust = (r8(0) & 0xF) > 9 || f.af();
  if (adjust) {
    if (traits(M).i8086_microcode) {
      r8(0) = uint8_t(r8(0) - 6);
    } else {
      r[AX].x = uint16_t(r[AX].x - 6);
    }
    r8(4) = uint8_t(r8(4) - 1);
  }
  r8(0) &= 0xF;
  f.result<8>(r8(0), adjust, false, adjust);
}

template <Model M>
void Core::aam(uint8_t base) {
  if (base == 0) {
    // The flags of what the division had got to: zero on the 8086, AL/2 on the 286.
    alu::logic<8>(f, traits(M).i8086_microcode ? 0 : r8(0) >> 1);
    return divide_error<M>();
  }
  uint8_t al = r8(0);
  r8(4) = uint8_t(al / base);
  r8(0) = uint8_t(al % base);
  alu::logic<8>(f, r8(0));
}

// INT 0: the 8086 returns behind the instruction, the 286 restarts it.
template <Model M>
void Core::divide_error() {
  if (traits(M).faults_restart) throw Fault{kDivideError};
  interrupt(kDivideError);
}

// F6h/F7h: TEST NOT NEG MUL IMUL DIV IDIV.
template <int W, Model M>
void Core::group3() {
  constexpr uint16_t mask = alu::kMask<W>;
  decode(fetch8());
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
      uint32_t p = uint32_t(W == 8 ? r8(0) : r[AX].x) * v;
      bool high = p >> W;
      if (W == 8) r[AX].x = uint16_t(p);
      else r[AX].x = uint16_t(p), r[DX].x = uint16_t(p >> 16);
      f.result<W>(uint16_t(p) & mask, high, high, false);
      break;
    }
    case 5: {
      int32_t p = W == 8 ? int32_t(int8_t(r8(0))) * int8_t(v) : int32_t(int16_t(r[AX].x)) * int16_t(v);
      if (traits(M).i8086_microcode && rep) p = -p;  // the 8086's microcode negates under a REP prefix
      bool high = W == 8 ? p != int8_t(p) : p != int16_t(p);
      if (W == 8) r[AX].x = uint16_t(p);
      else r[AX].x = uint16_t(p), r[DX].x = uint16_t(uint32_t(p) >> 16);
      f.result<W>(uint16_t(p) & mask, high, high, false);
      break;
    }
    case 6: {
      if (v == 0) return divide_error<M>();
      uint32_t n = W == 8 ? r[AX].x : (uint32_t(r[DX].x) << 16) | r[AX].x;
      uint32_t q = n / v;
      if (q > mask) return divide_error<M>();
      if (W == 8) r8(0) = uint8_t(q), r8(4) = uint8_t(n % v);
      else r[AX].x = uint16_t(q), r[DX].x = uint16_t(n % v);
      break;
    }
    default: {
      int32_t n = W == 8 ? int16_t(r[AX].x) : int32_t((uint32_t(r[DX].x) << 16) | r[AX].x);
      int32_t d = W == 8 ? int8_t(v) : int16_t(v);
      int32_t q, rem;
      if (!alu::idiv<W>(n, d, traits(M).i8086_microcode, q, rem)) return divide_error<M>();
      if (traits(M).i8086_microcode && rep) q = -q;  // negated under a REP prefix, as for IMUL
      if (W == 8) r8(0) = uint8_t(q), r8(4) = uint8_t(rem);
      else r[AX].x = uint16_t(q), r[DX].x = uint16_t(rem);
      break;
    }
  }
}

// FEh: INC and DEC of a byte, and the native stub FE 38 lo hi.
template <Model M>
void Core::group4() {
  const uint8_t m = fetch8();
  if (m == 0x38) {
    // In protected mode a code segment based at the stubs' real-mode segment reaches them too.
    const bool rom = protected_mode() && seg[CS].base == uint32_t(Machine::kRomSeg) << 4;
    int index = this->m.native_at({rom ? Machine::kRomSeg : s[CS], uint16_t(ip - 2)});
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
      if (traits(M).ops186) invalid();
      break;
  }
}

// FFh: INC DEC CALL CALLF JMP JMPF PUSH; on the 8086 /7 is PUSH too.
template <Model M>
void Core::group5() {
  const uint8_t m = fetch8();
  const int op = (m >> 3) & 7;
  decode(m);
  if (op == 3) stack_room(2);
  switch (op) {
    case 0: set_rm16(alu::inc<16>(f, rm16())); break;
    case 1: set_rm16(alu::dec<16>(f, rm16())); break;
    case 2: call_near(rm16()); break;
    case 3: case 5: {
      if (traits(M).ops186 && is_reg()) return invalid();
      uint16_t off = rm16(), seg = rm16_next();
      far_transfer(seg, off, reg() == 3);
      break;
    }
    case 4: jump_to(rm16()); break;
    default:
      if (!traits(M).i8086_microcode && reg() == 7) return invalid();
      if (traits(M).i8086_microcode && is_reg() && (modrm & 7) == SP) push(uint16_t(r[SP].x - 2));
      else push(rm16());
      break;
  }
}

// 60h-6Fh on the 286.
inline void Core::ops186(uint8_t op) {
  switch (op) {
    case 0x60: {
      stack_room(8);
      uint16_t sp = r[SP].x;
      for (int i = AX; i <= DI; ++i) push(i == SP ? sp : r[i].x);
      break;
    }
    case 0x61:
      stack_held(8);
      for (int i = DI; i >= AX; --i) {
        uint16_t v = pop();
        if (i != SP) r[i].x = v;
      }
      break;
    case 0x62: {
      decode(fetch8());
      if (is_reg()) return invalid();
      int16_t v = int16_t(r[reg()].x);
      if (v < int16_t(rm16()) || v > int16_t(rm16_next())) throw Fault{kBoundRange};
      break;
    }
    case 0x68: case 0x6A: {
      uint16_t v = op == 0x68 ? fetch16() : uint16_t(int8_t(fetch8()));
      push(v);
      break;
    }
    case 0x69: case 0x6B: {
      decode(fetch8());
      int16_t a = int16_t(rm16());
      int16_t b = op == 0x69 ? int16_t(fetch16()) : int8_t(fetch8());
      int32_t p = int32_t(a) * b;
      bool high = p != int16_t(p);
      r[reg()].x = uint16_t(p);
      f.result<16>(uint16_t(p), high, high, false);
      break;
    }
    case 0x63: arpl(); break;
    case 0x6C: string_op<0x6C>(); break;
    case 0x6D: string_op<0x6D>(); break;
    case 0x6E: string_op<0x6E>(); break;
    case 0x6F: string_op<0x6F>(); break;
    default: invalid(); break;
  }
}

// ENTER at a 16-bit operand size on a 16-bit stack; enter_leave() takes the others.
inline void Core::enter() {
  if (stack32()) return enter_leave<16>(true);
  const uint16_t size = fetch16();
  const uint8_t level = fetch8() & 31;
  stack_room(level ? level + 1 : 1);
  push(r[BP].x);
  const uint16_t frame = r[SP].x;
  if (level) {
    for (int i = 1; i < level; ++i) {
      r[BP].x -= 2;
      push(read16(SS, r[BP].x));
    }
    push(frame);
  }
  r[BP].x = frame;
  r[SP].x = uint16_t(r[SP].x - size);
}

// ENTER and LEAVE at operand size W (the frame's words or dwords); the stack's
// size picks SP and BP or ESP and EBP. BP changes only when the frame is made.
template <int W>
void Core::enter_leave(bool entering) {
  const auto set_bp = [&](uint32_t v) {
    if (stack32()) r[BP].e = v;
    else r[BP].x = uint16_t(v);
  };
  if (!entering) {
    set_stack(r[BP].e);
    return set_reg_w<W>(*this, BP, pop_w<W>(*this));
  }
  const uint16_t size = fetch16();
  const uint8_t level = fetch8() & 31;
  push_w<W>(*this, reg_w<W>(*this, BP));
  const uint32_t frame = stack_at(0);
  if (level) {
    uint32_t bp = r[BP].e & stack_mask();
    for (int i = 1; i < level; ++i) {
      bp = (bp - W / 8) & stack_mask();
      push_w<W>(*this, read_w<W>(*this, SS, bp));
    }
    push_w<W>(*this, frame);
  }
  set_bp(frame);
  set_stack(stack_at(-int32_t(size)));
}

// 0Fh on the 286: the system instructions (ops/system.cpp).
inline void Core::extended() { system_op(fetch8()); }


}  // namespace machine
