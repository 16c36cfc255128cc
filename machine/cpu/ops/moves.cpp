// The fast path's data moves: MOV forms, LEA, XCHG, segment registers,
// LES/LDS, XLAT, CBW/CWD and the flag instructions.
#include <utility>

#include "machine/cpu/alu.h"
#include "machine/cpu/ops/handlers.h"

namespace machine {

namespace {

// MOV between a register and the ModR/M operand (88h-8Bh), and TEST (84h, 85h).
template <int Op, bool Mem, Model M>
void move(Core& c, const Decoded* d) {
  // The low opcode bit gives the width: 84h, 88h and 8Ah work on bytes, 85h, 89h and 8Bh on words.
  constexpr bool kWord = Op & 1;
  if constexpr (!Mem) {
    // TEST passes the AND to the flags alone; neither operand is written.
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.r8(d->rm) & c.r8(d->reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, c.r[d->rm].x & c.r[d->reg].x);
    else if constexpr (Op == 0x88) c.r8(d->rm) = c.r8(d->reg);
    else if constexpr (Op == 0x89) c.r[d->rm].x = c.r[d->reg].x;
    else if constexpr (Op == 0x8A) c.r8(d->reg) = c.r8(d->rm);
    else c.r[d->reg].x = c.r[d->rm].x;
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    // This must stand before the first change to a register, the flags or RAM, because bail() sets
    // IP back to this instruction and the exact path runs it again from the start. A byte lies in
    // one place at any offset, so the byte forms skip the test.
    if (kWord && wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
    if constexpr (Op == 0x84) alu::logic<8>(c.f, c.ram[a] & c.r8(d->reg));
    else if constexpr (Op == 0x85) alu::logic<16>(c.f, get16(c, a) & c.r[d->reg].x);
    else if constexpr (Op == 0x88) return put8(c, d, a, c.r8(d->reg));
    else if constexpr (Op == 0x89) return put16(c, d, a, c.r[d->reg].x);
    else if constexpr (Op == 0x8A) c.r8(d->reg) = c.ram[a];
    else c.r[d->reg].x = get16(c, a);
  }
  // Loads, TEST and the register forms come here. The stores have returned through put8 or put16,
  // which run the next instruction themselves, or end the block when the store hit decoded code.
  NEXT;
}

// MOV r/m, imm (C6h /0, C7h /0).
template <int W, bool Mem, Model M>
void move_imm(Core& c, const Decoded* d) {
  if constexpr (!Mem) {
    if constexpr (W == 8) c.r8(d->rm) = uint8_t(d->imm);
    else c.r[d->rm].x = d->imm;
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if constexpr (W == 8) {
      return put8(c, d, a, uint8_t(d->imm));
    } else {
      if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
      return put16(c, d, a, d->imm);
    }
  }
  NEXT;
}

// One handler serves B0h to B7h, and the decoded reg tells them apart. Byte registers are numbered
// their own way: 0 is AL and 4 is AH.
template <Model M>
void mov8_imm(Core& c, const Decoded* d) {
  c.r8(d->reg) = uint8_t(d->imm);
  NEXT;
}
template <Model M>
void mov16_imm(Core& c, const Decoded* d) {
  c.r[d->reg].x = d->imm;
  NEXT;
}

template <Model M>
void nop(Core& c, const Decoded* d) {
  NEXT;
}
template <Model M>
void xchg_ax(Core& c, const Decoded* d) {
  uint16_t v = c.r[d->reg].x;
  c.r[d->reg].x = c.r[AX].x;
  c.r[AX].x = v;
  NEXT;
}
template <Model M>
void cbw(Core& c, const Decoded* d) {
  // The cast to a signed byte carries bit 7 through the high half: AL = 80h gives AX = FF80h, 7Fh
  // gives 007Fh.
  c.r[AX].x = uint16_t(int8_t(c.r8(0)));
  NEXT;
}
template <Model M>
void cwd(Core& c, const Decoded* d) {
  // DX becomes sixteen copies of AX's sign bit: AX = 8000h gives FFFFh, 7FFFh gives 0. The flags
  // stay as they are.
  c.r[DX].x = (c.r[AX].x & 0x8000) ? 0xFFFF : 0;
  NEXT;
}
template <Model M>
void clc(Core& c, const Decoded* d) {
  c.f.set_cf(false);
  NEXT;
}
template <Model M>
void stc(Core& c, const Decoded* d) {
  c.f.set_cf(true);
  NEXT;
}
template <Model M>
void cmc(Core& c, const Decoded* d) {
  c.f.complement_cf();
  NEXT;
}
template <Model M>
void cld(Core& c, const Decoded* d) {
  c.f.put(DF, false);
  NEXT;
}
template <Model M>
void std_(Core& c, const Decoded* d) {
  c.f.put(DF, true);
  NEXT;
}
template <Model M>
void lea(Core& c, const Decoded* d) {
  // Only the offset is computed and no memory is touched, so this needs no wrap test and no way
  // out to the exact path.
  c.r[d->reg].x = address(c, d);
  NEXT;
}

// MOV between AL/AX and a direct address (A0h-A3h).
template <int Op, Model M>
void move_direct(Core& c, const Decoded* d) {
  // The offset stands in the instruction itself. With no ModR/M operand to work out, address() is
  // not called and the kept effective address stays as it was.
  const uint16_t off = d->disp;
  const uint32_t a = c.at(d->seg, off);
  if ((Op & 1) && wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
  if constexpr (Op == 0xA0) c.r8(0) = c.ram[a];
  else if constexpr (Op == 0xA1) c.r[AX].x = get16(c, a);
  else if constexpr (Op == 0xA2) return put8(c, d, a, c.r8(0));
  else return put16(c, d, a, c.r[AX].x);
  NEXT;
}

// Segment registers: MOV r/m, sreg (8Ch); MOV ES or DS, r/m (8Eh). MOV of
// SS or CS is left to the exact path.
template <bool Mem, Model M>
void move_from_seg(Core& c, const Decoded* d) {
  // The mask keeps the index within 0 to 3, so a reg field of 5 reads the same register as 1.
  const uint16_t v = c.s[d->reg & 3];
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
    return put16(c, d, a, v);
  } else {
    c.r[d->rm].x = v;
  }
  NEXT;
}
template <bool Mem, Model M>
void move_to_seg(Core& c, const Decoded* d) {
  uint16_t v;
  if constexpr (Mem) {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
    v = get16(c, a);
  } else {
    v = c.r[d->rm].x;
  }
  // The operand has been fetched by now, so a MOV to DS from memory addressed through DS still
  // reads through the old segment.
  c.load_segment(d->reg & 3, v);
  NEXT;
}

// LES and LDS (C4h, C5h) from memory.
template <int Seg, Model M>
void load_far(Core& c, const Decoded* d) {
  const uint16_t off = address(c, d), high = uint16_t(off + 2);
  // The two words are located separately, as the second may lie in another page or past the
  // segment's end. An offset of FFFEh takes the segment word from offset 0; FFFDh puts it at
  // FFFFh, which goes to the exact path.
  const uint32_t a = c.at(d->seg, off), b = c.at(d->seg, high);
  if (wraps(c, off, a) || wraps(c, high, b)) [[unlikely]] return bail<M>(c, d);
  // Both places are fixed before either register changes, so LDS BX,[BX] is not upset by its own
  // results.
  c.r[d->reg].x = get16(c, a);
  c.load_segment(Seg, get16(c, b));
  NEXT;
}

// XCHG of a register and the ModR/M operand (86h, 87h).
template <int W, bool Mem, Model M>
void exchange(Core& c, const Decoded* d) {
  if constexpr (!Mem) {
    if constexpr (W == 8) std::swap(c.r8(d->reg), c.r8(d->rm));
    else std::swap(c.r[d->reg].x, c.r[d->rm].x);
  } else {
    const uint16_t off = address(c, d);
    const uint32_t a = c.at(d->seg, off);
    if constexpr (W == 8) {
      // Both values are read before either is written, and the register is set before the store,
      // because put8 goes straight on to the next instruction, which must see it.
      const uint8_t v = c.ram[a], x = c.r8(d->reg);
      c.r8(d->reg) = v;
      return put8(c, d, a, x);
    } else {
      // Tested before the register takes its new value; otherwise the exact path would exchange
      // the wrong one.
      if (wraps(c, off, a)) [[unlikely]] return bail<M>(c, d);
      const uint16_t v = get16(c, a), x = c.r[d->reg].x;
      c.r[d->reg].x = v;
      return put16(c, d, a, x);
    }
  }
  NEXT;
}

template <Model M>
void xlat(Core& c, const Decoded* d) {
  // AL counts as unsigned and the sum wraps within the segment: BX = FFF0h and AL = 20h read
  // offset 0010h.
  c.r8(0) = c.read8(d->seg, uint16_t(c.r[BX].x + c.r8(0)));
  NEXT;
}
template <Model M>
void lahf(Core& c, const Decoded* d) {
  c.r8(4) = uint8_t(c.f.get());
  NEXT;
}
template <Model M>
void sahf(Core& c, const Decoded* d) {
  // Only the low byte comes from AH. The high byte is put back from the present flags, so OF, DF,
  // IF and TF survive.
  c.set_flags(uint16_t((c.f.get() & 0xFF00) | c.r8(4)));
  NEXT;
}

template <int Op, Model M>
void move_row(FastTables& t) {
  // The two forms are separate instantiations, so the choice between register and memory is made
  // by table and not while the handler runs.
  t.reg[Op] = move<Op, false, M>;
  t.mem[Op] = move<Op, true, M>;
}

template <Model M>
void add(FastTables& t) {
  move_row<0x84, M>(t), move_row<0x85, M>(t);
  move_row<0x88, M>(t), move_row<0x89, M>(t), move_row<0x8A, M>(t), move_row<0x8B, M>(t);
  // Only the memory form is entered here; the same goes for LES and LDS below.
  t.mem[0x8D] = lea<M>;
  both(t, 0x90, nop<M>);
  // Starts at 91h, since 90h would exchange AX with itself and has nop instead.
  for (int op = 0x91; op < 0x98; ++op) both(t, op, xchg_ax<M>);
  both(t, 0x98, cbw<M>), both(t, 0x99, cwd<M>);
  both(t, 0xA0, move_direct<0xA0, M>), both(t, 0xA1, move_direct<0xA1, M>);
  both(t, 0xA2, move_direct<0xA2, M>), both(t, 0xA3, move_direct<0xA3, M>);
  for (int op = 0xB0; op < 0xB8; ++op) both(t, op, mov8_imm<M>);
  for (int op = 0xB8; op < 0xC0; ++op) both(t, op, mov16_imm<M>);
  t.reg[0xC6] = move_imm<8, false, M>, t.mem[0xC6] = move_imm<8, true, M>;
  t.reg[0xC7] = move_imm<16, false, M>, t.mem[0xC7] = move_imm<16, true, M>;
  both(t, 0xF5, cmc<M>), both(t, 0xF8, clc<M>), both(t, 0xF9, stc<M>);
  both(t, 0xFC, cld<M>), both(t, 0xFD, std_<M>);
  t.reg[0x8C] = move_from_seg<false, M>, t.mem[0x8C] = move_from_seg<true, M>;
  t.reg[0x8E] = move_to_seg<false, M>, t.mem[0x8E] = move_to_seg<true, M>;
  t.mem[0xC4] = load_far<ES, M>, t.mem[0xC5] = load_far<DS, M>;
  t.reg[0x86] = exchange<8, false, M>, t.mem[0x86] = exchange<8, true, M>;
  t.reg[0x87] = exchange<16, false, M>, t.mem[0x87] = exchange<16, true, M>;
  both(t, 0xD7, xlat<M>), both(t, 0x9F, lahf<M>), both(t, 0x9E, sahf<M>);
}

}  // namespace

template <Model M>
void add_move_handlers(FastTables& t) {
  // add() is private to this unit, as other units have their own of that name; this wrapper is
  // what they can link to.
  add<M>(t);
}
// The template's body is visible only here, so each model it is used with has to be instantiated
// here.
CPU_HANDLERS_FOR_EVERY_MODEL(move)

}  // namespace machine
