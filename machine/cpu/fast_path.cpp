// The decoded fast path: the common instructions as small handlers over a
// decoded entry. Anything unusual (a rarer instruction, more than one prefix,
// a 286 fault about to be raised) runs through step(), the exact form, from the
// instruction's first byte; a handler falls back before it has changed anything.
#include <cstring>

#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"
#include "machine/cpu/prefixes.h"

namespace machine {

namespace {

template <bool k86>
void exact(Core& c, const Decoded&) {
  c.ip = c.ip_start;
  c.step<k86 ? Model::i8086 : Model::i80286>();
}

// The memory operand's offset; the instruction's effective address is kept as
// the exact path keeps it (the 8086's LEA of a register reads it).
inline uint16_t address(Core& c, const Decoded& d) {
  const uint16_t off = uint16_t(c.r[d.base] + c.r[d.index] + d.disp);
  c.ea_off = off;
  c.ea_seg = d.seg;
  return off;
}

// ADD OR ADC SBB AND SUB XOR CMP in their six forms (opcodes 00h-3Dh).
template <int Op, int Form, bool Mem, bool k86>
void alu_form(Core& c, const Decoded& d) {
  constexpr bool kWrites = Op != 7;
  if constexpr (Form == 4) {
    c.r8(0) = uint8_t(alu::op<8>(c.f, Op, c.r8(0), uint8_t(d.imm)));
  } else if constexpr (Form == 5) {
    c.r[AX] = alu::op<16>(c.f, Op, c.r[AX], d.imm);
  } else if constexpr (!Mem) {
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.r8(d.rm), c.r8(d.reg));
      if (kWrites) c.r8(d.rm) = uint8_t(v);
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, c.r[d.rm], c.r[d.reg]);
      if (kWrites) c.r[d.rm] = v;
    } else if constexpr (Form == 2) {
      c.r8(d.reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d.reg), c.r8(d.rm)));
    } else {
      c.r[d.reg] = alu::op<16>(c.f, Op, c.r[d.reg], c.r[d.rm]);
    }
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (Form & 1) {
      if (!k86 && off == 0xFFFF) return exact<k86>(c, d);
    }
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.rd8(seg, off), c.r8(d.reg));
      if (kWrites) c.wr8(seg, off, uint8_t(v));
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, c.rd16(seg, off), c.r[d.reg]);
      if (kWrites) c.wr16(seg, off, v);
    } else if constexpr (Form == 2) {
      c.r8(d.reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d.reg), c.rd8(seg, off)));
    } else {
      c.r[d.reg] = alu::op<16>(c.f, Op, c.r[d.reg], c.rd16(seg, off));
    }
  }
}

// Group 1 (80h-83h): the operation in the reg field, an immediate operand.
template <int W, bool Mem, bool k86>
void alu_imm(Core& c, const Decoded& d) {
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, d.reg, c.r8(d.rm), uint8_t(d.imm));
      if (d.reg != 7) c.r8(d.rm) = uint8_t(v);
    } else {
      uint16_t v = alu::op<16>(c.f, d.reg, c.r[d.rm], d.imm);
      if (d.reg != 7) c.r[d.rm] = v;
    }
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, d.reg, c.rd8(seg, off), uint8_t(d.imm));
      if (d.reg != 7) c.wr8(seg, off, uint8_t(v));
    } else {
      if (!k86 && off == 0xFFFF) return exact<k86>(c, d);
      uint16_t v = alu::op<16>(c.f, d.reg, c.rd16(seg, off), d.imm);
      if (d.reg != 7) c.wr16(seg, off, v);
    }
  }
}

// MOV between a register and the ModR/M operand (88h-8Bh), and TEST (84h, 85h).
template <int Op, bool Mem, bool k86>
void move(Core& c, const Decoded& d) {
  constexpr bool kWord = Op & 1;
  if constexpr (!Mem) {
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.r8(d.rm) & c.r8(d.reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, c.r[d.rm] & c.r[d.reg]);
    else if constexpr (Op == 0x88) c.r8(d.rm) = c.r8(d.reg);
    else if constexpr (Op == 0x89) c.r[d.rm] = c.r[d.reg];
    else if constexpr (Op == 0x8A) c.r8(d.reg) = c.r8(d.rm);
    else c.r[d.reg] = c.r[d.rm];
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if (kWord && !k86 && off == 0xFFFF) return exact<k86>(c, d);
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.rd8(seg, off) & c.r8(d.reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, c.rd16(seg, off) & c.r[d.reg]);
    else if constexpr (Op == 0x88) c.wr8(seg, off, c.r8(d.reg));
    else if constexpr (Op == 0x89) c.wr16(seg, off, c.r[d.reg]);
    else if constexpr (Op == 0x8A) c.r8(d.reg) = c.rd8(seg, off);
    else c.r[d.reg] = c.rd16(seg, off);
  }
}

// MOV r/m, imm (C6h /0, C7h /0).
template <int W, bool Mem, bool k86>
void move_imm(Core& c, const Decoded& d) {
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d.rm) = uint8_t(d.imm);
    else c.r[d.rm] = d.imm;
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (W == 8) {
      c.wr8(seg, off, uint8_t(d.imm));
    } else {
      if (!k86 && off == 0xFFFF) return exact<k86>(c, d);
      c.wr16(seg, off, d.imm);
    }
  }
}

// Shifts and rotates by 1 or CL (D0h-D3h).
template <int W, bool ByCl, bool Mem, bool k86>
void shift(Core& c, const Decoded& d) {
  const unsigned count = ByCl ? (k86 ? c.r8(1) : c.r8(1) & 31) : 1;
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d.rm) = uint8_t(alu::shift<8>(c.f, d.reg, c.r8(d.rm), count, k86));
    else c.r[d.rm] = alu::shift<16>(c.f, d.reg, c.r[d.rm], count, k86);
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (W == 8) {
      c.wr8(seg, off, uint8_t(alu::shift<8>(c.f, d.reg, c.rd8(seg, off), count, k86)));
    } else {
      if (!k86 && off == 0xFFFF) return exact<k86>(c, d);
      c.wr16(seg, off, alu::shift<16>(c.f, d.reg, c.rd16(seg, off), count, k86));
    }
  }
}

// INC and DEC of the ModR/M operand (FEh /0 /1, FFh /0 /1).
template <int W, bool Mem, bool k86>
void inc_dec(Core& c, const Decoded& d) {
  const bool down = d.reg & 1;
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint8_t& x = c.r8(d.rm);
      x = uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x));
    } else {
      uint16_t& x = c.r[d.rm];
      x = down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x);
    }
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (W == 8) {
      uint8_t x = c.rd8(seg, off);
      c.wr8(seg, off, uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x)));
    } else {
      if (!k86 && off == 0xFFFF) return exact<k86>(c, d);
      uint16_t x = c.rd16(seg, off);
      c.wr16(seg, off, down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x));
    }
  }
}

template <bool k86> void inc16(Core& c, const Decoded& d) { c.r[d.reg] = alu::inc<16>(c.f, c.r[d.reg]); }
template <bool k86> void dec16(Core& c, const Decoded& d) { c.r[d.reg] = alu::dec<16>(c.f, c.r[d.reg]); }

// The 286 raises INT 13 for a stack word at offset FFFFh; the exact path does.
template <bool k86>
inline bool stack_edge(const Core& c) {
  return !k86 && (c.r[SP] & 1) && (c.r[SP] < 2 || c.r[SP] > 0xFFFD);
}

template <bool k86>
void push16(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return exact<k86>(c, d);
  if (k86 && d.reg == SP) c.push(uint16_t(c.r[SP] - 2));
  else c.push(c.r[d.reg]);
}
template <bool k86>
void pop16(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return exact<k86>(c, d);
  c.r[d.reg] = c.pop();
}

template <int Cond, bool k86>
void jump_if(Core& c, const Decoded& d) {
  if (c.condition(Cond)) c.ip = uint16_t(c.ip + d.disp);
}
template <int Op, bool k86>
void loop(Core& c, const Decoded& d) {
  bool taken;
  if constexpr (Op == 0xE3) taken = c.r[CX] == 0;
  else if constexpr (Op == 0xE2) taken = --c.r[CX] != 0;
  else if constexpr (Op == 0xE1) taken = --c.r[CX] != 0 && c.f.zf();
  else taken = --c.r[CX] != 0 && !c.f.zf();
  if (taken) c.ip = uint16_t(c.ip + d.disp);
}
template <bool k86> void jump(Core& c, const Decoded& d) { c.ip = uint16_t(c.ip + d.disp); }
template <bool k86>
void call_near(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return exact<k86>(c, d);
  c.push(c.ip);
  c.ip = uint16_t(c.ip + d.disp);
}
template <bool k86>
void ret_near(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return exact<k86>(c, d);
  c.ip = c.pop();
  c.r[SP] = uint16_t(c.r[SP] + d.imm);
}

template <bool k86> void mov8_imm(Core& c, const Decoded& d) { c.r8(d.reg) = uint8_t(d.imm); }
template <bool k86> void mov16_imm(Core& c, const Decoded& d) { c.r[d.reg] = d.imm; }
template <bool k86> void test_al(Core& c, const Decoded& d) { alu::logic<8>(c.f, c.r8(0) & uint8_t(d.imm)); }
template <bool k86> void test_ax(Core& c, const Decoded& d) { alu::logic<16>(c.f, c.r[AX] & d.imm); }
template <bool k86> void nop(Core&, const Decoded&) {}
template <bool k86>
void xchg_ax(Core& c, const Decoded& d) {
  uint16_t v = c.r[d.reg];
  c.r[d.reg] = c.r[AX];
  c.r[AX] = v;
}
template <bool k86> void cbw(Core& c, const Decoded&) { c.r[AX] = uint16_t(int8_t(c.r8(0))); }
template <bool k86> void cwd(Core& c, const Decoded&) { c.r[DX] = (c.r[AX] & 0x8000) ? 0xFFFF : 0; }
template <bool k86> void clc(Core& c, const Decoded&) { c.f.set_cf(false); }
template <bool k86> void stc(Core& c, const Decoded&) { c.f.set_cf(true); }
template <bool k86> void cmc(Core& c, const Decoded&) { c.f.complement_cf(); }
template <bool k86> void cld(Core& c, const Decoded&) { c.f.put(DF, false); }
template <bool k86> void std_(Core& c, const Decoded&) { c.f.put(DF, true); }
template <bool k86>
void lea(Core& c, const Decoded& d) {
  c.r[d.reg] = address(c, d);
}

// MOV between AL/AX and a direct address (A0h-A3h).
template <int Op, bool k86>
void move_direct(Core& c, const Decoded& d) {
  const uint16_t seg = c.s[d.seg], off = d.disp;
  if ((Op & 1) && !k86 && off == 0xFFFF) return exact<k86>(c, d);
  if constexpr (Op == 0xA0) c.r8(0) = c.rd8(seg, off);
  else if constexpr (Op == 0xA1) c.r[AX] = c.rd16(seg, off);
  else if constexpr (Op == 0xA2) c.wr8(seg, off, c.r8(0));
  else c.wr16(seg, off, c.r[AX]);
}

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
  for (int op = 0x50; op < 0x58; ++op) both<k86>(t, op, push16<k86>);
  for (int op = 0x58; op < 0x60; ++op) both<k86>(t, op, pop16<k86>);
  jcc_row<0x0, k86>(t), jcc_row<0x1, k86>(t), jcc_row<0x2, k86>(t), jcc_row<0x3, k86>(t);
  jcc_row<0x4, k86>(t), jcc_row<0x5, k86>(t), jcc_row<0x6, k86>(t), jcc_row<0x7, k86>(t);
  jcc_row<0x8, k86>(t), jcc_row<0x9, k86>(t), jcc_row<0xA, k86>(t), jcc_row<0xB, k86>(t);
  jcc_row<0xC, k86>(t), jcc_row<0xD, k86>(t), jcc_row<0xE, k86>(t), jcc_row<0xF, k86>(t);
  t.reg[0x80] = t.reg[0x82] = alu_imm<8, false, k86>;
  t.mem[0x80] = t.mem[0x82] = alu_imm<8, true, k86>;
  t.reg[0x81] = t.reg[0x83] = alu_imm<16, false, k86>;
  t.mem[0x81] = t.mem[0x83] = alu_imm<16, true, k86>;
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
  t.reg[0xD0] = shift<8, false, false, k86>, t.mem[0xD0] = shift<8, false, true, k86>;
  t.reg[0xD1] = shift<16, false, false, k86>, t.mem[0xD1] = shift<16, false, true, k86>;
  t.reg[0xD2] = shift<8, true, false, k86>, t.mem[0xD2] = shift<8, true, true, k86>;
  t.reg[0xD3] = shift<16, true, false, k86>, t.mem[0xD3] = shift<16, true, true, k86>;
  both<k86>(t, 0xE0, loop<0xE0, k86>), both<k86>(t, 0xE1, loop<0xE1, k86>);
  both<k86>(t, 0xE2, loop<0xE2, k86>), both<k86>(t, 0xE3, loop<0xE3, k86>);
  both<k86>(t, 0xE8, call_near<k86>), both<k86>(t, 0xE9, jump<k86>), both<k86>(t, 0xEB, jump<k86>);
  both<k86>(t, 0xF5, cmc<k86>), both<k86>(t, 0xF8, clc<k86>), both<k86>(t, 0xF9, stc<k86>);
  both<k86>(t, 0xFC, cld<k86>), both<k86>(t, 0xFD, std_<k86>);
  t.reg[0xFE] = inc_dec<8, false, k86>, t.mem[0xFE] = inc_dec<8, true, k86>;
  t.reg[0xFF] = inc_dec<16, false, k86>, t.mem[0xFF] = inc_dec<16, true, k86>;
  return t;
}

template <bool k86>
constexpr Table kTable = make_table<k86>();

// Address registers of the eight ModR/M memory forms (8: none).
constexpr uint8_t kBase[8] = {BX, BX, BP, BP, SI, DI, BP, BX};
constexpr uint8_t kIndex[8] = {SI, DI, SI, DI, 8, 8, 8, 8};

}  // namespace

// Fills `d` from the instruction at CS:IP, whose first eight bytes are `bytes`.
template <Model M>
void Core::predecode(Decoded& d, uint32_t at, uint64_t bytes) {
  constexpr bool k86 = M == Model::i8086;
  const auto byte = [&](unsigned i) { return uint8_t(bytes >> (8 * i)); };
  d.linear = at;
  d.run = exact<k86>;  // depends on the first byte alone
  d.keep = 0xFF;
  d.bytes = bytes & d.keep;

  unsigned n = 0;
  int override_seg = -1;
  uint8_t op = byte(0);
  if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) {
    override_seg = (op >> 3) & 3;
    op = byte(++n);
  }
  const uint8_t spec = detail::kOperandBytes[op];
  ++n;
  bool mem = false;
  d.seg = DS;
  d.disp = 0;
  d.base = d.index = 8;
  if (spec & detail::kModrm) {
    if (op == 0x0F) return;
    const uint8_t m = byte(n++);
    d.reg = (m >> 3) & 7;
    d.rm = m & 7;
    mem = m < 0xC0;
    if (mem) {
      const unsigned form = m & 7, mod = m >> 6;
      if (mod == 0 && form == 6) {
        d.disp = uint16_t(byte(n) | (byte(n + 1) << 8));
        n += 2;
      } else {
        d.base = kBase[form];
        d.index = kIndex[form];
        if (form == 2 || form == 3 || form == 6) d.seg = SS;
        if (mod == 1) d.disp = uint16_t(int8_t(byte(n++)));
        else if (mod == 2) d.disp = uint16_t(byte(n) | (byte(n + 1) << 8)), n += 2;
      }
    }
  } else {
    d.reg = op & 7;
  }
  if (override_seg >= 0) d.seg = uint8_t(override_seg);
  const unsigned imm = spec & 0x7F;
  if (imm > 2 || n + imm > 8) return;
  if (imm == 1) d.imm = byte(n);
  if (imm == 2) d.imm = uint16_t(byte(n) | (byte(n + 1) << 8));
  n += imm;
  if (op == 0x83) d.imm = uint16_t(int8_t(d.imm));  // sign-extended byte
  if ((op >= 0x70 && op < 0x80) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB) d.disp = uint16_t(int8_t(d.imm));
  if (op == 0xE8 || op == 0xE9 || (op >= 0xA0 && op <= 0xA3)) d.disp = d.imm;
  if (op == 0xC3) d.imm = 0;

  Handler h = mem ? kTable<k86>.mem[op] : kTable<k86>.reg[op];
  // Only the reg fields that the handlers take; the rest of each group is exact.
  if ((op == 0xC6 || op == 0xC7) && d.reg != 0) h = exact<k86>;
  if ((op == 0xFE || op == 0xFF) && d.reg > 1) h = exact<k86>;
  if (h == exact<k86>) return;
  d.run = h;
  d.length = uint8_t(n);
  d.keep = n == 8 ? ~0ull : (1ull << (8 * n)) - 1;
  d.bytes = bytes & d.keep;
}

template <Model M>
void Core::execute() {
  while (icount < slice_end) {
    ++icount;
    if (!code || ip > kDecodedIpLimit) [[unlikely]] {
      step<M>();
      continue;
    }
    const uint32_t at = (uint32_t(s[CS]) << 4) + ip;
    Decoded& d = decoded[at & (kDecodedSlots - 1)];
    uint64_t bytes;
    std::memcpy(&bytes, code + ip, sizeof bytes);
    if (d.linear != at || (bytes & d.keep) != d.bytes) [[unlikely]] predecode<M>(d, at, bytes);
    ip_start = ip;
    ip = uint16_t(ip + d.length);
    d.run(*this, d);
  }
}

template void Core::execute<Model::i8086>();
template void Core::execute<Model::i80286>();

}  // namespace machine
