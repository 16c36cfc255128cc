// The one-byte opcode map: for each opcode whether a ModR/M byte follows,
// the operand that its bytes carry after that, how it moves on (whether it
// ends a decoded block) and the first model that has it. The decoder, the
// 286's ten-byte rule and the binding of handlers read this table, and
// nothing else states these facts. An opcode a model lacks is left to the
// exact path on that model, which does what that model does with the byte
// (the 8086 reads 60h-6Fh as Jcc, C0h-C1h and C8h-C9h as returns).
#pragma once
#include <array>
#include <cstdint>

#include "machine/cpu/model.h"

namespace machine {

// The operand bytes behind the opcode and its ModR/M, in the manual's notation.
enum class Imm : uint8_t {
  None,
  Ib,      // an immediate byte (Ib, also the port of IN/OUT and INT n)
  Iw,      // an immediate word (Iw, Iv: the operand size is 16 bits)
  IbTest,  // F6h: Ib for TEST (/0, /1) only
  IwTest,  // F7h: Iw for TEST (/0, /1) only
  Jb,      // a byte displacement to the next IP
  Jw,      // a word displacement to the next IP
  Ap,      // a far address: offset word, segment word
  Ow,      // a direct offset (moffs)
  IwIb,    // ENTER: a word and a byte
  Map0F,   // a second opcode byte (the 0Fh map)
};

// How an instruction moves on.
enum class Flow : uint8_t {
  On,        // to the next instruction
  Branch,    // to a target of its own when a condition holds (Jcc, LOOP, JCXZ)
  Leaves,    // always elsewhere (JMP, CALL, RET): it ends a decoded block
  ByReg,     // FFh: /2 to /5 leave (CALL and JMP), the others go on
};

struct Opcode {
  bool modrm = false;
  Imm imm = Imm::None;
  Flow flow = Flow::On;
  Model first = Model::i8086;
  bool prefix = false;  // segment override, LOCK, REP
  bool string = false;  // MOVS CMPS STOS LODS SCAS (a REP prefix repeats it)
};

namespace detail {

constexpr auto make_one_byte_map() {
  std::array<Opcode, 256> t{};
  const auto row = [&](int op, bool modrm, Imm imm = Imm::None, Flow flow = Flow::On,
                       Model first = Model::i8086) { t[op] = {modrm, imm, flow, first}; };
  for (int op = 0; op < 0x40; op += 8) {  // ADD OR ADC SBB AND SUB XOR CMP
    row(op + 0, true), row(op + 1, true), row(op + 2, true), row(op + 3, true);  // Eb,Gb Ev,Gv Gb,Eb Gv,Ev
    row(op + 4, false, Imm::Ib), row(op + 5, false, Imm::Iw);                      // AL,Ib eAX,Iz
  }
  row(0x0F, true, Imm::Map0F, Flow::On, Model::i80286);
  for (int op = 0x60; op < 0x70; ++op) row(op, false, Imm::None, Flow::On, Model::i80286);
  row(0x62, true, Imm::None, Flow::On, Model::i80286);                            // BOUND Gv,Ma
  row(0x68, false, Imm::Iw, Flow::On, Model::i80286);                             // PUSH Iz
  row(0x69, true, Imm::Iw, Flow::On, Model::i80286);                              // IMUL Gv,Ev,Iz
  row(0x6A, false, Imm::Ib, Flow::On, Model::i80286);                             // PUSH Ib
  row(0x6B, true, Imm::Ib, Flow::On, Model::i80286);                              // IMUL Gv,Ev,Ib
  for (int op = 0x70; op < 0x80; ++op) row(op, false, Imm::Jb, Flow::Branch);     // Jcc Jb
  row(0x80, true, Imm::Ib), row(0x81, true, Imm::Iw);                             // group 1
  row(0x82, true, Imm::Ib), row(0x83, true, Imm::Ib);
  for (int op = 0x84; op < 0x90; ++op) row(op, true);                             // TEST XCHG MOV LEA POP Ev
  row(0x9A, false, Imm::Ap, Flow::Leaves);                                        // CALL Ap
  for (int op = 0xA0; op < 0xA4; ++op) row(op, false, Imm::Ow);                   // MOV AL/eAX, Ob/Ov
  row(0xA8, false, Imm::Ib), row(0xA9, false, Imm::Iw);                           // TEST AL,Ib eAX,Iz
  for (int op = 0xB0; op < 0xB8; ++op) row(op, false, Imm::Ib);                   // MOV r8,Ib
  for (int op = 0xB8; op < 0xC0; ++op) row(op, false, Imm::Iw);                   // MOV r16,Iv
  row(0xC0, true, Imm::Ib, Flow::On, Model::i80286);                              // group 2 Eb,Ib
  row(0xC1, true, Imm::Ib, Flow::On, Model::i80286);                              // group 2 Ev,Ib
  row(0xC2, false, Imm::Iw, Flow::Leaves), row(0xC3, false, Imm::None, Flow::Leaves);  // RET
  row(0xC4, true), row(0xC5, true);                                               // LES LDS Gv,Mp
  row(0xC6, true, Imm::Ib), row(0xC7, true, Imm::Iw);                             // MOV Eb,Ib Ev,Iz
  row(0xC8, false, Imm::IwIb, Flow::On, Model::i80286);                           // ENTER Iw,Ib
  row(0xC9, false, Imm::None, Flow::On, Model::i80286);                           // LEAVE
  row(0xCA, false, Imm::Iw, Flow::Leaves), row(0xCB, false, Imm::None, Flow::Leaves);  // RETF
  row(0xCD, false, Imm::Ib);                                                      // INT Ib
  for (int op = 0xD0; op < 0xD4; ++op) row(op, true);                             // group 2 by 1, CL
  row(0xD4, false, Imm::Ib), row(0xD5, false, Imm::Ib);                           // AAM AAD Ib
  for (int op = 0xD8; op < 0xE0; ++op) row(op, true);                             // ESC (the coprocessor)
  for (int op = 0xE0; op < 0xE4; ++op) row(op, false, Imm::Jb, Flow::Branch);     // LOOPcc JCXZ Jb
  for (int op = 0xE4; op < 0xE8; ++op) row(op, false, Imm::Ib);                   // IN OUT Ib
  row(0xE8, false, Imm::Jw, Flow::Leaves), row(0xE9, false, Imm::Jw, Flow::Leaves);  // CALL JMP Jz
  row(0xEA, false, Imm::Ap, Flow::Leaves), row(0xEB, false, Imm::Jb, Flow::Leaves);  // JMP Ap Jb
  row(0xF6, true, Imm::IbTest), row(0xF7, true, Imm::IwTest);                     // group 3
  row(0xFE, true), row(0xFF, true, Imm::None, Flow::ByReg);                       // groups 4, 5
  for (int op : {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}) t[op].prefix = true;
  for (int op : {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}) t[op].string = true;
  return t;
}

}  // namespace detail

inline constexpr std::array<Opcode, 256> kOneByte = detail::make_one_byte_map();

// Bytes of the operand behind the opcode and ModR/M (the reg field picks
// TEST's immediate in group 3).
constexpr unsigned operand_bytes(Imm imm, unsigned reg = 0) {
  switch (imm) {
    case Imm::Ib: case Imm::Jb: case Imm::Map0F: return 1;
    case Imm::Iw: case Imm::Jw: case Imm::Ow: return 2;
    case Imm::IbTest: return reg < 2 ? 1 : 0;
    case Imm::IwTest: return reg < 2 ? 2 : 0;
    case Imm::Ap: return 4;
    case Imm::IwIb: return 3;
    case Imm::None: break;
  }
  return 0;
}

// Displacement bytes of a 16-bit ModR/M byte.
constexpr unsigned displacement_bytes(uint8_t modrm) {
  if (modrm >= 0xC0) return 0;
  if ((modrm & 0xC7) == 0x06 || (modrm & 0xC0) == 0x80) return 2;
  return (modrm & 0xC0) == 0x40 ? 1 : 0;
}

// The length of the instruction whose opcode byte is at p[0], prefixes not
// counted (p[1], p[2] may be read).
constexpr unsigned instruction_length(const uint8_t* p) {
  const Opcode& o = kOneByte[p[0]];
  unsigned n = 1;
  if (o.imm == Imm::Map0F) ++n;
  if (!o.modrm) return n + operand_bytes(o.imm);
  const uint8_t m = p[n];
  return n + 1 + displacement_bytes(m) + (o.imm == Imm::Map0F ? 0 : operand_bytes(o.imm, (m >> 3) & 7));
}

}  // namespace machine
