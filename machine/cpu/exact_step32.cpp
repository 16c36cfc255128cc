// The 386's 32-bit operand size (66h, or a 32-bit code segment) on the exact
// path: the instructions whose operands it widens. An instruction that the
// size does not change goes on to the 16-bit switch; one it would change that
// is not built here raises #UD rather than run at the wrong width.
#include "machine/cpu/alu.h"
#include "machine/cpu/exact_groups.h"
#include "machine/cpu/widths.h"

namespace machine {

namespace {

constexpr int W = 32;

// Opcodes whose meaning the operand size does not touch (byte operands,
// flags, prefixes handled before, I/O of bytes, ...) or that the 16-bit
// switch runs at either size (short jumps and LOOP by jump_to, ARPL).
constexpr bool size_blind(uint8_t op) {
  if (op < 0x40) {
    if ((op & 7) < 6) return (op & 1) == 0;  // the ALU's byte forms
    return op >= 0x26 || op == 0x0F;         // prefixes, BCD, 0Fh (not PUSH or POP of ES CS SS DS)
  }
  if (op >= 0x70 && op < 0x80) return true;                // Jcc rel8
  if (op >= 0xE0 && op <= 0xE3) return true;              // LOOPcc, JCXZ with CX (67h)
  switch (op) {
    case 0x80: case 0x82: case 0x84: case 0x86: case 0x88: case 0x8A: case 0x8E:
    case 0x63: case 0x90: case 0x9B: case 0x9E: case 0x9F: case 0xA0: case 0xA2: case 0xA4: case 0xA6:
    case 0xA8: case 0xAA: case 0xAC: case 0xAE: case 0xCC: case 0xCD: case 0xCE:
    case 0xD4: case 0xD5: case 0xD6: case 0xD7: case 0xE4: case 0xE6: case 0xEC: case 0xEE:
    case 0xEB: case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6:
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE:
    case 0xC0: case 0xC6: case 0xD0: case 0xD2: case 0xB0: case 0xB1: case 0xB2: case 0xB3:
    case 0xB4: case 0xB5: case 0xB6: case 0xB7: case 0x0F:
      return true;
    default:
      return (op >= 0xD8 && op <= 0xDF);
  }
}

// F7h with a 32-bit operand: TEST NOT NEG MUL IMUL DIV IDIV.
template <Model M>
void group3_32(Core& c) {
  c.decode(c.fetch8());
  const uint32_t v = rm_w<W>(c);
  switch (c.reg()) {
    case 0: case 1: alu::logic<W>(c.f, v & fetch_w<W>(c)); break;
    case 2: set_rm_w<W>(c, ~v); break;
    case 3: set_rm_w<W>(c, alu::sub<W>(c.f, 0, v)); break;
    case 4: {
      const uint64_t p = uint64_t(c.r[AX].e) * v;
      const bool high = p >> 32;
      c.r[AX].e = uint32_t(p), c.r[DX].e = uint32_t(p >> 32);
      c.f.result<W>(uint32_t(p), high, high, false);
      break;
    }
    case 5: {
      const int64_t p = int64_t(int32_t(c.r[AX].e)) * int32_t(v);
      const bool high = p != int32_t(p);
      c.r[AX].e = uint32_t(p), c.r[DX].e = uint32_t(uint64_t(p) >> 32);
      c.f.result<W>(uint32_t(p), high, high, false);
      break;
    }
    case 6: {
      const uint64_t n = uint64_t(c.r[DX].e) << 32 | c.r[AX].e;
      if (v == 0 || n / v > 0xFFFFFFFFu) throw Fault{kDivideError};
      c.r[AX].e = uint32_t(n / v), c.r[DX].e = uint32_t(n % v);
      break;
    }
    default: {
      const int64_t n = int64_t(uint64_t(c.r[DX].e) << 32 | c.r[AX].e);
      const int64_t d = int32_t(v);
      if (d == 0 || (n == INT64_MIN && d == -1)) throw Fault{kDivideError};
      const int64_t q = n / d;
      if (q != int32_t(q)) throw Fault{kDivideError};
      c.r[AX].e = uint32_t(q), c.r[DX].e = uint32_t(n % d);
      break;
    }
  }
}

// The flags that POPFD loads: the low word as POPF loads it, AC and ID on the
// models that have them; RF and VM stay as they are in real mode.
void popfd(Core& c, uint32_t v) {
  c.set_flags(uint16_t(v));
  const uint16_t high = traits(c.model).writable_eflags_high;
  c.eflags_high = uint16_t((c.eflags_high & ~high) | ((v >> 16) & high));
}

}  // namespace

template <Model M>
bool Core::step32(uint8_t op) {
  if (size_blind(op)) return false;
  Core& c = *this;
  if (op < 0x40 && (op & 7) >= 6) {  // PUSH and POP of ES CS SS DS: a dword on the stack
    if (!(op & 1)) return push_w<W>(c, s[op >> 3]), true;
    load_segment(op >> 3, uint16_t(pop_w<W>(c)));
    if (op == 0x17) inhibit = true, slice_end = 0;
    return true;
  }
  if (op < 0x40) {  // ALU Ev,Gv  Gv,Ev  eAX,Iz
    const int kind = op >> 3;
    switch (op & 7) {
      case 1: {
        decode(fetch8());
        const uint32_t v = alu::op<W>(f, kind, rm_w<W>(c), r[reg()].e);
        if (kind != 7) set_rm_w<W>(c, v);
        return true;
      }
      case 3: decode(fetch8()); r[reg()].e = alu::op<W>(f, kind, r[reg()].e, rm_w<W>(c)); return true;
      default: r[AX].e = alu::op<W>(f, kind, r[AX].e, fetch_w<W>(c)); return true;
    }
  }
  switch (op) {
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      r[op & 7].e = alu::inc<W>(f, r[op & 7].e);
      return true;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
      r[op & 7].e = alu::dec<W>(f, r[op & 7].e);
      return true;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
      push_w<W>(c, r[op & 7].e);  // ESP as it was before the push
      return true;
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
      const uint32_t v = pop_w<W>(c);
      r[op & 7].e = v;  // POP ESP: the popped value, not the incremented one
      return true;
    }
    case 0x60: {  // PUSHAD
      stack_room(16);
      const uint32_t esp = r[SP].e;
      for (int i = AX; i <= DI; ++i) push_w<W>(c, i == SP ? esp : r[i].e);
      return true;
    }
    case 0x61:  // POPAD
      stack_held(16);
      for (int i = DI; i >= AX; --i) {
        const uint32_t v = pop_w<W>(c);
        if (i != SP) r[i].e = v;
      }
      return true;
    case 0x62: {  // BOUND Gd,Ma: signed dword limits
      decode(fetch8());
      if (is_reg()) invalid();
      const int32_t v = int32_t(r[reg()].e);
      const int32_t low = int32_t(rm_w<W>(c)), high = int32_t(read32(c, ea_seg, operand_next(4, 4)));
      if (v < low || v > high) throw Fault{kBoundRange};
      return true;
    }
    case 0x68: push_w<W>(c, fetch_w<W>(c)); return true;
    case 0x6A: push_w<W>(c, fetch_sx8<W>(c)); return true;
    case 0x69: case 0x6B: {
      decode(fetch8());
      const int32_t a = int32_t(rm_w<W>(c));
      const int32_t b = int32_t(op == 0x69 ? fetch_w<W>(c) : fetch_sx8<W>(c));
      const int64_t p = int64_t(a) * b;
      const bool high = p != int32_t(p);
      r[reg()].e = uint32_t(p);
      f.result<W>(uint32_t(p), high, high, false);
      return true;
    }
    case 0x81: case 0x83: {
      decode(fetch8());
      const uint32_t a = rm_w<W>(c);
      const uint32_t b = op == 0x81 ? fetch_w<W>(c) : fetch_sx8<W>(c);
      const uint32_t v = alu::op<W>(f, reg(), a, b);
      if (reg() != 7) set_rm_w<W>(c, v);
      return true;
    }
    case 0x85: decode(fetch8()); alu::logic<W>(f, rm_w<W>(c) & r[reg()].e); return true;
    case 0x87: {
      decode(fetch8());
      const uint32_t v = rm_w<W>(c);
      set_rm_w<W>(c, r[reg()].e);
      r[reg()].e = v;
      return true;
    }
    case 0x89: decode(fetch8()); set_rm_w<W>(c, r[reg()].e); return true;
    case 0x8B: decode(fetch8()); r[reg()].e = rm_w<W>(c); return true;
    case 0x8C:  // MOV r32, Sreg takes the selector zero-extended; memory a word
      decode(fetch8());
      if (reg() > GS) invalid();
      if (is_reg()) r[modrm & 7].e = s[reg()];
      else set_rm16(s[reg()]);
      return true;
    case 0x8D:
      decode(fetch8());
      if (is_reg()) invalid();
      r[reg()].e = ea_off32;
      return true;
    case 0x8F: {
      const uint32_t modrm_at = eip;
      decode(fetch8());
      if (reg() != 0) invalid();
      const uint32_t v = pop_w<W>(c);
      sp_start = r[SP].e;
      if (addr32) eip = modrm_at, decode(fetch8());  // an ESP base counts after the pop
      set_rm_w<W>(c, v);
      return true;
    }
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
      const uint32_t v = r[op & 7].e;
      r[op & 7].e = r[AX].e;
      r[AX].e = v;
      return true;
    }
    case 0x98: r[AX].e = uint32_t(int32_t(int16_t(r[AX].x))); return true;            // CWDE
    case 0x99: r[DX].e = (r[AX].e & 0x80000000u) ? 0xFFFFFFFFu : 0; return true;     // CDQ
    case 0x9A: case 0xEA: {  // CALL and JMP ptr16:32
      const uint32_t off = fetch_w<W>(c);
      const uint16_t selector = fetch16();
      far_transfer(selector, off, op == 0x9A);
      return true;
    }
    case 0x9C: v86_sensitive(); push_w<W>(c, uint32_t(eflags_high & 0xFFFC) << 16 | f.get()); return true;  // PUSHFD: VM, RF read 0
    case 0x9D: v86_sensitive(); popfd(c, pop_w<W>(c)); slice_end = 0; return true;                   // POPFD
    case 0xCF: iret(true); slice_end = 0; return true;  // IRETD (interrupts.cpp)
    case 0xA1: r[AX].e = read32(c, data_seg(), fetch16()); return true;
    case 0xA3: write32(c, data_seg(), fetch16(), r[AX].e); return true;
    case 0xA9: alu::logic<W>(f, r[AX].e & fetch_w<W>(c)); return true;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      r[op & 7].e = fetch_w<W>(c);
      return true;
    case 0xC1: case 0xD1: case 0xD3: {
      decode(fetch8());
      const uint32_t v = rm_w<W>(c);
      const unsigned count = op == 0xD1 ? 1 : op == 0xD3 ? r8(1) & 31 : fetch8() & 31;
      set_rm_w<W>(c, alu::shift<W>(f, reg(), v, count, false));
      return true;
    }
    case 0xC2: ret_near(fetch16()); return true;
    case 0xC3: ret_near(0); return true;
    case 0xC4: case 0xC5: {  // LES LDS Gd,Mp
      decode(fetch8());
      if (is_reg()) invalid();
      const uint32_t off = rm_w<W>(c);
      load_segment(op == 0xC4 ? ES : DS, read16(ea_seg, operand_next(4, 2)));
      r[reg()].e = off;
      return true;
    }
    case 0xC8: enter_leave<W>(true); return true;
    case 0xC9: enter_leave<W>(false); return true;
    case 0xCA: ret_far(fetch16()); return true;
    case 0xCB: ret_far(0); return true;
    case 0xE5: r[AX].e = in32(fetch8()); return true;
    case 0xE7: out32(fetch8(), r[AX].e); return true;
    case 0xED: r[AX].e = in32(r[DX].x); return true;
    case 0xEF: out32(r[DX].x, r[AX].e); return true;
    case 0xE8: {
      const uint32_t d = fetch_w<W>(c);
      call_near(eip + d);
      return true;
    }
    case 0xE9: {
      const uint32_t d = fetch_w<W>(c);
      jump_to(eip + d);
      return true;
    }
    case 0xC7:
      decode(fetch8());
      if (reg() != 0) invalid();
      set_rm_w<W>(c, fetch_w<W>(c));
      return true;
    case 0xF7: group3_32<M>(c); return true;
    case 0xFF: {
      const uint8_t m = fetch8();
      decode(m);
      switch (reg()) {
        case 0: set_rm_w<W>(c, alu::inc<W>(f, rm_w<W>(c))); return true;
        case 1: set_rm_w<W>(c, alu::dec<W>(f, rm_w<W>(c))); return true;
        case 2: call_near(rm_w<W>(c)); return true;
        case 4: jump_to(rm_w<W>(c)); return true;
        case 3: case 5: {
          if (is_reg()) invalid();
          const uint32_t off = rm_w<W>(c);
          far_transfer(read16(ea_seg, operand_next(4, 2)), off, reg() == 3);
          return true;
        }
        case 6: push_w<W>(c, rm_w<W>(c)); return true;
        default: invalid();
      }
    }
    default:
      invalid();  // a 32-bit form not built yet
  }
}

template bool Core::step32<Model::i80386>(uint8_t);
template bool Core::step32<Model::i80486>(uint8_t);
template bool Core::step32<Model::pentium>(uint8_t);

// The instructions a LOCK prefix may precede (with a memory operand).
bool Core::lockable(uint8_t op) {
  if (op < 0x40) return (op & 7) < 2 && (op >> 3) != 7;
  switch (op) {
    case 0x0F: case 0x80: case 0x81: case 0x82: case 0x83: case 0x86: case 0x87:
    case 0xF6: case 0xF7: case 0xFE: case 0xFF:
      return true;
    default:
      return false;
  }
}

}  // namespace machine
