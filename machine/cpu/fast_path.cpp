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

// The last instruction of a block, run from its bytes (its decoded length is 0).
template <bool k86>
void exact(Core& c, const Decoded&) {
  c.step<k86 ? Model::i8086 : Model::i80286>();
}
// A handler's way out to the exact form: where that goes is not the block's.
template <bool k86>
void bail(Core& c, const Decoded& d) {
  c.ip = uint16_t(c.ip - d.length);
  c.step<k86 ? Model::i8086 : Model::i80286>();
  c.leave_block = true;
}

// Stores of the decoded path. A write into the running block (or one that
// wraps at the end of its segment) ends the block behind this instruction.
inline void store8(Core& c, uint16_t seg, uint16_t off, uint8_t v) {
  const uint32_t a = c.linear(seg, off);
  c.ram[a] = v;
  if (a - c.block_lo < c.block_len) c.leave_block = true;
}
inline void store16(Core& c, uint16_t seg, uint16_t off, uint16_t v) {
  const uint32_t a = c.linear(seg, off);
  if (off == 0xFFFF || a == c.mask) [[unlikely]] {
    c.wr16(seg, off, v);
    c.leave_block = true;
    return;
  }
  c.ram[a] = uint8_t(v);
  c.ram[a + 1] = uint8_t(v >> 8);
  if (a - c.block_lo < c.block_len) c.leave_block = true;
}
inline void push(Core& c, uint16_t v) {
  c.r[SP] -= 2;
  store16(c, c.s[SS], c.r[SP], v);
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
      if (!k86 && off == 0xFFFF) return bail<k86>(c, d);
    }
    if constexpr (Form == 0) {
      uint16_t v = alu::op<8>(c.f, Op, c.rd8(seg, off), c.r8(d.reg));
      if (kWrites) store8(c, seg, off, uint8_t(v));
    } else if constexpr (Form == 1) {
      uint16_t v = alu::op<16>(c.f, Op, c.rd16(seg, off), c.r[d.reg]);
      if (kWrites) store16(c, seg, off, v);
    } else if constexpr (Form == 2) {
      c.r8(d.reg) = uint8_t(alu::op<8>(c.f, Op, c.r8(d.reg), c.rd8(seg, off)));
    } else {
      c.r[d.reg] = alu::op<16>(c.f, Op, c.r[d.reg], c.rd16(seg, off));
    }
  }
}

// Group 1 (80h-83h): the operation in the reg field, an immediate operand.
template <int W, int Op, bool Mem, bool k86>
void alu_imm(Core& c, const Decoded& d) {
  constexpr bool kWrites = Op != 7;
  if constexpr (!Mem) {
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, Op, c.r8(d.rm), uint8_t(d.imm));
      if (kWrites) c.r8(d.rm) = uint8_t(v);
    } else {
      uint16_t v = alu::op<16>(c.f, Op, c.r[d.rm], d.imm);
      if (kWrites) c.r[d.rm] = v;
    }
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (W == 8) {
      uint16_t v = alu::op<8>(c.f, Op, c.rd8(seg, off), uint8_t(d.imm));
      if (kWrites) store8(c, seg, off, uint8_t(v));
    } else {
      if (!k86 && off == 0xFFFF) return bail<k86>(c, d);
      uint16_t v = alu::op<16>(c.f, Op, c.rd16(seg, off), d.imm);
      if (kWrites) store16(c, seg, off, v);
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
    if (kWord && !k86 && off == 0xFFFF) return bail<k86>(c, d);
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.rd8(seg, off) & c.r8(d.reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, c.rd16(seg, off) & c.r[d.reg]);
    else if constexpr (Op == 0x88) store8(c, seg, off, c.r8(d.reg));
    else if constexpr (Op == 0x89) store16(c, seg, off, c.r[d.reg]);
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
      store8(c, seg, off, uint8_t(d.imm));
    } else {
      if (!k86 && off == 0xFFFF) return bail<k86>(c, d);
      store16(c, seg, off, d.imm);
    }
  }
}

// Shifts and rotates by 1 or CL (D0h-D3h), by the operation in the reg field.
template <int W, bool ByCl, int Op, bool Mem, bool k86>
void shift(Core& c, const Decoded& d) {
  const unsigned count = ByCl ? (k86 ? c.r8(1) : c.r8(1) & 31) : 1;
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d.rm) = uint8_t(alu::shift<8>(c.f, Op, c.r8(d.rm), count, k86));
    else c.r[d.rm] = alu::shift<16>(c.f, Op, c.r[d.rm], count, k86);
  } else {
    const uint16_t off = address(c, d), seg = c.s[d.seg];
    if constexpr (W == 8) {
      store8(c, seg, off, uint8_t(alu::shift<8>(c.f, Op, c.rd8(seg, off), count, k86)));
    } else {
      if (!k86 && off == 0xFFFF) return bail<k86>(c, d);
      store16(c, seg, off, alu::shift<16>(c.f, Op, c.rd16(seg, off), count, k86));
    }
  }
}

// MOVS CMPS STOS LODS SCAS with their prefixes, as the exact path runs them.
// A 286 fault moves CS:IP and leaves the block; MOVS and STOS, which may
// write over it, end theirs.
template <uint8_t Op, bool k86>
void string_insn(Core& c, const Decoded& d) {
  const uint16_t next = c.ip, cs = c.s[CS];
  c.ip_start = uint16_t(c.ip - d.length);
  c.rep = uint8_t(d.imm);
  c.seg_override = d.seg == DS ? -1 : d.seg;
  c.string_op<Op>();
  c.rep = 0;
  c.seg_override = -1;
  if (c.ip != next || c.s[CS] != cs) c.leave_block = true;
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
      store8(c, seg, off, uint8_t(down ? alu::dec<8>(c.f, x) : alu::inc<8>(c.f, x)));
    } else {
      if (!k86 && off == 0xFFFF) return bail<k86>(c, d);
      uint16_t x = c.rd16(seg, off);
      store16(c, seg, off, down ? alu::dec<16>(c.f, x) : alu::inc<16>(c.f, x));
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
  if (stack_edge<k86>(c)) return bail<k86>(c, d);
  if (k86 && d.reg == SP) push(c, uint16_t(c.r[SP] - 2));
  else push(c, c.r[d.reg]);
}
template <bool k86>
void pop16(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return bail<k86>(c, d);
  c.r[d.reg] = c.pop();
}

// A conditional jump taken leaves the block; one not taken runs on in it.
inline void branch(Core& c, const Decoded& d) {
  c.ip = uint16_t(c.ip + d.disp);
  c.leave_block = true;
}
template <int Cond, bool k86>
void jump_if(Core& c, const Decoded& d) {
  if (c.condition(Cond)) branch(c, d);
}
template <int Op, bool k86>
void loop(Core& c, const Decoded& d) {
  bool taken;
  if constexpr (Op == 0xE3) taken = c.r[CX] == 0;
  else if constexpr (Op == 0xE2) taken = --c.r[CX] != 0;
  else if constexpr (Op == 0xE1) taken = --c.r[CX] != 0 && c.f.zf();
  else taken = --c.r[CX] != 0 && !c.f.zf();
  if (taken) branch(c, d);
}
template <bool k86> void jump(Core& c, const Decoded& d) { c.ip = uint16_t(c.ip + d.disp); }
template <bool k86>
void call_near(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return bail<k86>(c, d);
  push(c, c.ip);
  c.ip = uint16_t(c.ip + d.disp);
}
template <bool k86>
void ret_near(Core& c, const Decoded& d) {
  if (stack_edge<k86>(c)) return bail<k86>(c, d);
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
  if ((Op & 1) && !k86 && off == 0xFFFF) return bail<k86>(c, d);
  if constexpr (Op == 0xA0) c.r8(0) = c.rd8(seg, off);
  else if constexpr (Op == 0xA1) c.r[AX] = c.rd16(seg, off);
  else if constexpr (Op == 0xA2) store8(c, seg, off, c.r8(0));
  else store16(c, seg, off, c.r[AX]);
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
};
template <bool k86, int... Op>
constexpr void group_rows(Groups& g, std::integer_sequence<int, Op...>) {
  ((g.alu[0][0][Op] = alu_imm<8, Op, false, k86>, g.alu[0][1][Op] = alu_imm<8, Op, true, k86>,
    g.alu[1][0][Op] = alu_imm<16, Op, false, k86>, g.alu[1][1][Op] = alu_imm<16, Op, true, k86>),
   ...);
  ((g.shift[0][0][Op] = shift<8, false, Op, false, k86>, g.shift[0][1][Op] = shift<8, false, Op, true, k86>,
    g.shift[1][0][Op] = shift<16, false, Op, false, k86>, g.shift[1][1][Op] = shift<16, false, Op, true, k86>,
    g.shift[2][0][Op] = shift<8, true, Op, false, k86>, g.shift[2][1][Op] = shift<8, true, Op, true, k86>,
    g.shift[3][0][Op] = shift<16, true, Op, false, k86>, g.shift[3][1][Op] = shift<16, true, Op, true, k86>),
   ...);
}
template <bool k86>
constexpr Groups make_groups() {
  Groups g{};
  group_rows<k86>(g, std::make_integer_sequence<int, 8>{});
  return g;
}
template <bool k86>
constexpr Groups kGroups = make_groups<k86>();

// Address registers of the eight ModR/M memory forms (8: none).
constexpr uint8_t kBase[8] = {BX, BX, BP, BP, SI, DI, BP, BX};
constexpr uint8_t kIndex[8] = {SI, DI, SI, DI, 8, 8, 8, 8};

}  // namespace

// Fills `d` from the instruction whose bytes start at `at` (eight of them may
// be read). False when the instruction ends its block.
template <Model M>
bool Core::predecode(Decoded& d, const uint8_t* at) {
  constexpr bool k86 = M == Model::i8086;
  const auto byte = [&](unsigned i) { return at[i]; };
  d = Decoded{};
  d.run = exact<k86>;

  // At most one segment override and one REP prefix; more goes the exact way.
  unsigned n = 0;
  int override_seg = -1, rep_prefix = 0;
  uint8_t op = byte(0);
  for (;;) {
    if ((op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) && override_seg < 0) {
      override_seg = (op >> 3) & 3;
    } else if ((op == 0xF2 || op == 0xF3) && !rep_prefix) {
      rep_prefix = op;
    } else {
      break;
    }
    op = byte(++n);
  }
  const bool string_op = (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF);
  if (rep_prefix && !string_op) return false;
  const uint8_t spec = detail::kOperandBytes[op];
  ++n;
  bool mem = false;
  d.seg = DS;
  if (spec & detail::kModrm) {
    if (op == 0x0F) return false;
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
  if (imm > 2) return false;
  if (imm == 1) d.imm = byte(n);
  if (imm == 2) d.imm = uint16_t(byte(n) | (byte(n + 1) << 8));
  n += imm;
  d.length = uint8_t(n);

  const bool short_jump = (op >= 0x70 && op < 0x80) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB;
  if (short_jump) d.disp = uint16_t(int8_t(d.imm));
  if (op == 0xE8 || op == 0xE9 || (op >= 0xA0 && op <= 0xA3)) d.disp = d.imm;
  if (op == 0x83) d.imm = uint16_t(int8_t(d.imm));  // sign-extended byte
  if (op == 0xC3) d.imm = 0;
  if (string_op) d.imm = uint16_t(rep_prefix);

  Handler h = mem ? kTable<k86>.mem[op] : kTable<k86>.reg[op];
  if (op >= 0x80 && op <= 0x83) h = kGroups<k86>.alu[op & 1][mem][d.reg];
  if (op >= 0xD0 && op <= 0xD3) h = kGroups<k86>.shift[op & 3][mem][d.reg];
  // Only the reg fields that the handlers take; the rest of each group is exact.
  if ((op == 0xC6 || op == 0xC7) && d.reg != 0) h = exact<k86>;
  if ((op == 0xFE || op == 0xFF) && d.reg > 1) h = exact<k86>;
  d.run = h;
  const bool stores = string_op && ((op & 0xFE) == 0xA4 || (op & 0xFE) == 0xAA);
  const bool transfer = stores || op == 0xE8 || op == 0xE9 || op == 0xEB || op == 0xC2 || op == 0xC3;
  return h != exact<k86> && !transfer;
}

template <Model M>
void Core::build(Block& b, uint32_t at) {
  b.linear = at;
  b.count = 0;
  uint16_t pc = ip;
  unsigned bytes = 0;
  bool more = true;
  while (more && b.count < Block::kMaxOps && bytes + 8 <= Block::kMaxBytes && pc <= kDecodedIpLimit) {
    Decoded& d = b.ops[b.count++];
    more = predecode<M>(d, code + pc);
    if (d.run == exact<M == Model::i8086>) d.length = 0;  // step() finds its own length
    bytes += d.length;
    pc = uint16_t(pc + d.length);
    if (!d.length) break;
  }
  // An exact instruction depends on its first byte alone.
  const unsigned kept = bytes + (b.ops[b.count - 1].length == 0);
  b.bytes = uint8_t(kept);
  std::memset(b.code, 0, sizeof b.code);
  std::memcpy(b.code, code + ip, kept);
}

namespace {

// Whether memory at `p` still holds the block's bytes. Reads whole words: the
// decoded path stops short enough of the segment's end for that.
inline bool holds(const Block& b, const uint8_t* p) {
  const unsigned words = (b.bytes + 7u) / 8u;
  for (unsigned i = 0; i + 1 < words; ++i) {
    uint64_t v;
    std::memcpy(&v, p + 8 * i, 8);
    if (v != b.code[i]) return false;
  }
  uint64_t v;
  std::memcpy(&v, p + 8 * (words - 1), 8);
  const unsigned tail = b.bytes - 8 * (words - 1);
  const uint64_t keep = tail == 8 ? ~0ull : (1ull << (8 * tail)) - 1;
  return (v & keep) == b.code[words - 1];
}

}  // namespace

template <Model M>
void Core::execute() {
  if (!blocks) blocks = std::make_unique<Block[]>(kBlockSlots);
  while (icount < slice_end) {
    if (!code || ip > kDecodedIpLimit || !decoded_path) [[unlikely]] {
      ++icount;
      step<M>();
      continue;
    }
    const uint32_t at = (uint32_t(s[CS]) << 4) + ip;
    Block& b = blocks[at & (kBlockSlots - 1)];
    if (b.linear != at || !holds(b, code + ip)) [[unlikely]] build<M>(b, at);
    block_lo = at - 1;  // a word written just below reaches its first byte
    block_len = b.bytes + 1u;
    const uint64_t left = slice_end - icount;
    const unsigned n = left < b.count ? unsigned(left) : b.count;
    // Counted up front; a block left early gives back what it did not run.
    icount += n;
    for (unsigned i = 0; i < n; ++i) {
      const Decoded& d = b.ops[i];
      ip = uint16_t(ip + d.length);
      d.run(*this, d);
      if (leave_block) [[unlikely]] {
        leave_block = false;
        icount -= n - 1 - i;
        break;
      }
    }
  }
}

template void Core::execute<Model::i8086>();
template void Core::execute<Model::i80286>();

}  // namespace machine
