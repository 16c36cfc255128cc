// The instruction set: one switch over the opcode, instantiated per model so
// that the model's differences cost nothing at run time.
#include "machine/cpu/alu.h"
#include "machine/cpu/core.h"
#include "machine/cpu/exact_groups.h"
#include "machine/cpu/opcodes.h"

namespace machine {

// The 8086 takes any number of prefixes; the run ends the instruction after a
// few, so that a segment full of them still reaches instruction boundaries.
// Later models raise INT 13 for an instruction longer than their limit.
template <Model M>
bool Core::prefix_overflow(unsigned count) {
  // A true result tells step() to leave its switch, which ends the instruction with its prefixes
  // eaten but nothing run; the next step() clears them. So a 16th prefix in a row loses all 16.
  // With a length limit the function never returns true: it returns false or throws.
  if (!traits(M).max_length) return count >= 16;
  if (count < 5) return false;  // nothing else is longer than six bytes
  // Peeks from the byte after the prefixes just counted and leaves eip alone, so the normal
  // fetches still see these bytes. Outside protected mode the offset wraps in the segment: from ip
  // FFFFh, next(1) reads offset 0.
  const auto next = [&](unsigned i) { return code_read8(protected_mode() ? eip + i : uint16_t(ip + i)); };
  const uint8_t bytes[3] = {next(0), next(1), next(2)};
  // The count includes the prefix just read. With a limit of 10, for instance, five prefixes
  // before a five-byte instruction pass (5 + 5) and before a six-byte one they fault (5 + 6).
  if (count + instruction_length(bytes) <= traits(M).max_length) return false;
  throw Fault{kGeneralProtection};
}


// Six forms of one arithmetic operation, whose number is base >> 3: 28h gives 5, SUB, and 38h
// gives 7, CMP. A compare must not write its ModR/M operand, or it would fault on a read-only one,
// hence the test for 7 in the first two forms. The forms that target a register store the result
// without that test, so for 7 they count on alu::op handing back the left operand.
#define ALU_OPS(base)                                                   \
  case base + 0: {                                                      \
    decode(fetch8());                                                   \
    uint16_t v = alu::op<8>(f, base >> 3, rm8(), r8(reg()));            \
    if ((base >> 3) != 7) set_rm8(uint8_t(v));                          \
    break;                                                              \
  }                                                                     \
  case base + 1: {                                                      \
    decode(fetch8());                                                          \
    uint16_t v = alu::op<16>(f, base >> 3, rm16(), r[reg()].x);           \
    if ((base >> 3) != 7) set_rm16(v);                                  \
    break;                                                              \
  }                                                                     \
  case base + 2: {                                                      \
    decode(fetch8());                                                   \
    r8(reg()) = uint8_t(alu::op<8>(f, base >> 3, r8(reg()), rm8()));    \
    break;                                                              \
  }                                                                     \
  case base + 3: {                                                      \
    decode(fetch8());                                                          \
    r[reg()].x = alu::op<16>(f, base >> 3, r[reg()].x, rm16());             \
    break;                                                              \
  }                                                                     \
  case base + 4:                                                        \
    r8(0) = uint8_t(alu::op<8>(f, base >> 3, r8(0), fetch8()));         \
    break;                                                              \
  case base + 5:                                                        \
    r[AX].x = alu::op<16>(f, base >> 3, r[AX].x, fetch16());                \
    break;

// Jcc n, and on the 286 the instruction that 60h + n is there instead.
#define JCC(n)                                      \
  case 0x60 + n:                                    \
    if constexpr (traits(M).ops186) {               \
      ops186(op);                                   \
      break;                                        \
    }                                               \
    [[fallthrough]];                                \
  case 0x70 + n:                                    \
    jump_if(condition(n));                          \
    break;

// One instruction, decoded from its bytes as it goes: the exact form of every
// instruction, which the decoded fast path falls back on.
template <Model M>
void Core::step() {
  // Helpers at any depth report a fault by throwing, which skips the rest of the instruction and
  // lands in the handler at the end. Code inside therefore does its checks and memory accesses
  // before it changes registers wherever the old values must survive.
  try {
    // Start of the instruction, its prefixes included, and the stack pointer before it: the state
    // a fault refers back to. POP to memory below moves sp_start on purpose.
    ip_start = eip;
    sp_start = r[SP].e;
    // Prefix state lasts for one instruction, so all of it is reset here, ahead of next_byte; a
    // reset behind that label would wipe each prefix as soon as it was read. -1 stands for no
    // override, since 0 is ES.
    seg_override = -1;
    rep = 0;
    locked = ea_beyond = false;
    bool wide = false;  // a 32-bit code segment
    if constexpr (traits(M).ops386) wide = code32();
    // The code segment gives the default sizes. The prefixes below set the opposite of that
    // default and do not toggle, so 66h twice in a 16-bit segment still means 32-bit operands.
    opsize32 = addr32 = wide;
    unsigned prefixes = 0;
  next_byte:
    const uint8_t op = fetch8();
    if constexpr (traits(M).ops386) {
      if (op >= 0x64 && op <= 0x67) {  // FS, GS, operand size, address size
        // 64h is even and gives FS, 65h is odd and gives FS + 1, GS. A later override replaces an
        // earlier one.
        if (op < 0x66) seg_override = FS + (op & 1);
        else if (op == 0x66) opsize32 = !wide;
        else addr32 = !wide;
        // The result can be dropped only because a model with a length limit gets false or a
        // throw, never true.
        prefix_overflow<M>(++prefixes);
        goto next_byte;
      }
      // LOCK can be judged only once the real opcode is known, so a further prefix byte passes
      // here and the test runs again on the byte behind it.
      if (locked && !kOneByte[op].prefix && !lockable(op)) invalid();
      // True means the instruction has been carried out. What neither function takes goes on to
      // the switch, whose cases work mostly on the 16-bit registers.
      if ((opsize32 || addr32) && step_sized<M>(op)) return;
      if (opsize32 && step32<M>(op)) return;
    }
    switch (op) {
      ALU_OPS(0x00)
      ALU_OPS(0x08)
      ALU_OPS(0x10)
      ALU_OPS(0x18)
      ALU_OPS(0x20)
      ALU_OPS(0x28)
      ALU_OPS(0x30)
      ALU_OPS(0x38)

      case 0x06: case 0x0E: case 0x16: case 0x1E:
        // The segment number sits in bits 3 and 4 of the opcode: 06h gives 0 (ES), 0Eh 1 (CS), 16h
        // 2 (SS), 1Eh 3 (DS).
        push(s[op >> 3]);
        break;
      case 0x07: case 0x1F:
        load_segment(op >> 3, pop());
        break;
      case 0x17:
        load_segment(SS, pop());
        // Interrupts are held off for one instruction after SS is loaded, so that the program can
        // load SP next; an interrupt in between would push onto the new segment at the old offset.
        inhibit = true;
        slice_end = 0;
        break;
      case 0x0F:
        // Without the 186 additions 0Fh is POP CS. The instruction pointer stays as it is, so
        // execution goes on at the same offset in the new segment.
        if constexpr (!traits(M).ops186) set_cs(pop());
        else if constexpr (traits(M).ops386) map0f<M>();
        else extended();
        break;

      case 0x26: case 0x2E: case 0x36: case 0x3E:
        // The mask drops the opcode's bit 5: 2Eh >> 3 is 5, and 5 & 3 is 1, CS.
        seg_override = (op >> 3) & 3;
        if (prefix_overflow<M>(++prefixes)) break;
        goto next_byte;

      case 0x27: decimal_adjust<M>(false); break;
      case 0x2F: decimal_adjust<M>(true); break;
      case 0x37: aaa<M>(); break;
      case 0x3F: aas<M>(); break;

      case 0x40: case 0x41: case 0x42: case 0x43:
      case 0x44: case 0x45: case 0x46: case 0x47:
        r[op & 7].x = alu::inc<16>(f, r[op & 7].x);
        break;
      case 0x48: case 0x49: case 0x4A: case 0x4B:
      case 0x4C: case 0x4D: case 0x4E: case 0x4F:
        r[op & 7].x = alu::dec<16>(f, r[op & 7].x);
        break;
      case 0x50: case 0x51: case 0x52: case 0x53:
      case 0x55: case 0x56: case 0x57:
        push(r[op & 7].x);
        break;
      case 0x54:  // the 8086 pushes the decremented SP
        // The argument is worked out before push moves SP, so the 2 is taken off by hand: with SP
        // at 100h, the word FEh is stored at offset FEh.
        if constexpr (traits(M).i8086_microcode) push(uint16_t(r[SP].x - 2));
        else push(r[SP].x);
        break;
      case 0x58: case 0x59: case 0x5A: case 0x5B:
      case 0x5C: case 0x5D: case 0x5E: case 0x5F:
        // For POP SP the assignment comes after the pop has moved SP, so the popped value is what
        // stays.
        r[op & 7].x = pop();
        break;

      // Jcc, one case each so that the condition folds; 60h-6Fh alias them on the 8086.
      JCC(0x0) JCC(0x1) JCC(0x2) JCC(0x3) JCC(0x4) JCC(0x5) JCC(0x6) JCC(0x7)
      JCC(0x8) JCC(0x9) JCC(0xA) JCC(0xB) JCC(0xC) JCC(0xD) JCC(0xE) JCC(0xF)

      case 0x80: case 0x82: {
        decode(fetch8());
        uint8_t a = rm8();
        // An immediate lies behind the ModR/M byte and its displacement, so decode has to run
        // before it is fetched.
        uint16_t v = alu::op<8>(f, reg(), a, fetch8());
        if (reg() != 7) set_rm8(uint8_t(v));
        break;
      }
      case 0x81: case 0x83: {
        decode(fetch8());
        uint16_t a = rm16();
        // 83h carries a signed byte: FFh becomes FFFFh, so adding it subtracts 1, while 7Fh stays
        // 7Fh.
        uint16_t b = op == 0x81 ? fetch16() : uint16_t(int8_t(fetch8()));
        uint16_t v = alu::op<16>(f, reg(), a, b);
        if (reg() != 7) set_rm16(v);
        break;
      }
      case 0x84:
        decode(fetch8());
        alu::logic<8>(f, rm8() & r8(reg()));
        break;
      case 0x85:
        decode(fetch8());
        alu::logic<16>(f, rm16() & r[reg()].x);
        break;
      case 0x86: {
        decode(fetch8());
        uint8_t v = rm8();
        // The operand is written before the register: if the write faults, the register still has
        // its old value and the instruction can be run again.
        set_rm8(r8(reg()));
        r8(reg()) = v;
        break;
      }
      case 0x87: {
        decode(fetch8());
        uint16_t v = rm16();
        set_rm16(r[reg()].x);
        r[reg()].x = v;
        break;
      }
      case 0x88: decode(fetch8()); set_rm8(r8(reg())); break;
      case 0x89: decode(fetch8()); set_rm16(r[reg()].x); break;
      case 0x8A: decode(fetch8()); r8(reg()) = rm8(); break;
      case 0x8B: decode(fetch8()); r[reg()].x = rm16(); break;
      case 0x8C:
        decode(fetch8());
        // Without the 186 additions only two bits of the field count, so /5 stores CS just as /1
        // does. Later models refuse numbers beyond their last segment register, DS or, from the
        // 386 on, GS.
        if (traits(M).ops186 && reg() > (traits(M).ops386 ? GS : DS)) invalid();
        else set_rm16(s[traits(M).ops386 ? reg() : reg() & 3]);
        break;
      case 0x8D:
        decode(fetch8());
        if (traits(M).ops186 && is_reg()) invalid();
        else r[reg()].x = ea_off;
        break;
      case 0x8E: {
        decode(fetch8());
        const int sr = traits(M).ops386 ? reg() : reg() & 3;
        // CS is refused as a destination here, since loading it alone would move execution to
        // another segment at the same offset; the 8086 path lets it through.
        if (traits(M).ops186 && (reg() > (traits(M).ops386 ? GS : DS) || sr == CS)) {
          invalid();
          break;
        }
        load_segment(sr, rm16());
        if (sr == SS) {
          inhibit = true;
          slice_end = 0;
        }
        break;
      }
      case 0x8F: {  // the 286 pops before it checks the destination
        // Kept so that the operand can be decoded a second time after the pop. With ESP at 100h,
        // POP word [ESP+4] must write at 106h, not 104h, but the first decode is needed too, to
        // check the reg field before the stack moves.
        const uint32_t modrm_at = eip;
        decode(fetch8());
        if (traits(M).ops186 && reg() != 0) {
          invalid();
          break;
        }
        uint16_t v = pop();
        sp_start = r[SP].e;  // the 286 pops before it finds the destination faulting
        if (addr32) eip = modrm_at, decode(fetch8());  // an ESP base counts after the pop
        set_rm16(v);
        break;
      }

      case 0x90: break;
      case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
        uint16_t v = r[op & 7].x;
        r[op & 7].x = r[AX].x;
        r[AX].x = v;
        break;
      }
      case 0x98: r[AX].x = uint16_t(int8_t(r8(0))); break;
      case 0x99: r[DX].x = (r[AX].x & 0x8000) ? 0xFFFF : 0; break;
      case 0x9A: {
        // Two declarators are evaluated in order, so the offset is fetched before the segment, as
        // they lie in the code. As two arguments of one call, the fetches could come in either
        // order.
        uint16_t off = fetch16(), seg = fetch16();
        // Room for both words is checked before the first push, so a fault cannot leave half a
        // return address. Protected mode is left out, as a call gate there can switch stacks.
        if (!protected_mode()) stack_room(2);
        far_transfer(seg, off, true);
        break;
      }
      case 0x9B:  // WAIT
        // WAIT faults only when MP and TS are both set; the escape opcodes D8h to DFh below fault
        // on EM or TS alone.
        if ((sys.cr0 & (kMP | kTS)) == (kMP | kTS)) throw Fault{kDeviceNotAvailable};
        if (coprocessor) coprocessor->wait(*this);
        break;
      case 0x9C:
        // Checked before the push, so that a refusal leaves the stack untouched.
        v86_sensitive();
        push(f.get());
        break;
      case 0x9D:
        v86_sensitive();
        set_flags(pop());
        // The popped flags may have enabled interrupts, so the slice ends here as it does after
        // STI and IRET.
        slice_end = 0;
        break;
      // r8(4) is AH, as r8(0) is AL. Only the low flag byte is replaced; OF, DF, IF and TF sit in
      // the high byte and keep their values.
      case 0x9E: set_flags(uint16_t((f.get() & 0xFF00) | r8(4))); break;
      case 0x9F: r8(4) = uint8_t(f.get()); break;

      case 0xA0: r8(0) = read8(data_seg(), fetch16()); break;
      case 0xA1: {
        uint16_t off = fetch16();
        r[AX].x = read16(data_seg(), off);
        break;
      }
      case 0xA2: write8(data_seg(), fetch16(), r8(0)); break;
      case 0xA3: {
        uint16_t off = fetch16();
        write16(data_seg(), off, r[AX].x);
        break;
      }
      case 0xA4: string_op<0xA4>(); break;
      case 0xA5: string_op<0xA5>(); break;
      case 0xA6: string_op<0xA6>(); break;
      case 0xA7: string_op<0xA7>(); break;
      case 0xAA: string_op<0xAA>(); break;
      case 0xAB: string_op<0xAB>(); break;
      case 0xAC: string_op<0xAC>(); break;
      case 0xAD: string_op<0xAD>(); break;
      case 0xAE: string_op<0xAE>(); break;
      case 0xAF: string_op<0xAF>(); break;
      case 0xA8: alu::logic<8>(f, r8(0) & fetch8()); break;
      case 0xA9: alu::logic<16>(f, r[AX].x & fetch16()); break;

      case 0xB0: case 0xB1: case 0xB2: case 0xB3:
      case 0xB4: case 0xB5: case 0xB6: case 0xB7:
        r8(op & 7) = fetch8();
        break;
      case 0xB8: case 0xB9: case 0xBA: case 0xBB:
      case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        r[op & 7].x = fetch16();
        break;

      case 0xC0: case 0xC1:
        if constexpr (!traits(M).ops186) {
          // Without the 186 additions C0h and C1h act as C2h and C3h, and further down C8h and C9h
          // as CAh and CBh.
          ret_near(op == 0xC0 ? fetch16() : 0);
        } else {
          decode(fetch8());
          // The count is taken modulo 32, so 33 shifts by 1. The last argument is false because
          // this branch is built only for models with the 186 additions; the shifts at D0h to D3h,
          // which the 8086 shares, pass the model's trait instead.
          if (op == 0xC0) set_rm8(uint8_t(alu::shift<8>(f, reg(), rm8(), fetch8() & 31, false)));
          else set_rm16(alu::shift<16>(f, reg(), rm16(), fetch8() & 31, false));
        }
        break;
      case 0xC2: {
        uint16_t release = fetch16();
        ret_near(release);
        break;
      }
      case 0xC3:
        ret_near(0);
        break;
      case 0xC4: case 0xC5:
        decode(fetch8());
        if (traits(M).ops186 && is_reg()) {
          invalid();
          break;
        }
        {
          // Both words are read before a register changes, so a fault on the second one leaves the
          // pair as it was.
          const uint16_t off = rm16(), selector = rm16_next();
          load_segment(op == 0xC4 ? ES : DS, selector);  // a refused selector leaves the register
          r[reg()].x = off;
        }
        break;
      case 0xC6: case 0xC7:
        decode(fetch8());
        if (traits(M).ops186 && reg() != 0) invalid();
        else if (op == 0xC6) set_rm8(fetch8());
        else set_rm16(fetch16());
        break;
      case 0xC8:
        if constexpr (!traits(M).ops186) ret_far(fetch16());
        else enter();
        break;
      case 0xC9:
        if constexpr (!traits(M).ops186) {
          ret_far(0);
        } else if (stack32()) {
          enter_leave<16>(false);
        } else {
          // Undoes enter(): SP goes back to the frame, where the caller's BP was pushed, and the
          // pop restores it. The order matters, since the pop must read at the frame and not at
          // the old SP.
          r[SP].x = r[BP].x;
          r[BP].x = pop();
        }
        break;
      case 0xCA: {
        uint16_t release = fetch16();
        // Offset and selector are checked together, before ret_far pops the first of them.
        stack_held(2);
        ret_far(release);
        break;
      }
      case 0xCB:
        stack_held(2);
        ret_far(0);
        break;
      case 0xCC: interrupt(3); break;
      case 0xCD: v86_sensitive(); interrupt(fetch8()); break;
      case 0xCE:
        if (f.of()) interrupt(4);
        break;
      case 0xCF:
        // Set ahead of the mode test, so that the slice ends on the protected-mode path too.
        slice_end = 0;
        if (protected_mode()) {
          iret(false);
          break;
        }
        // The three words come off as IP, CS and flags, the reverse of the order in which an
        // interrupt pushes them; all are checked first, so that no fault strikes with IP already
        // replaced.
        stack_held(3);
        ip = pop();
        set_cs(pop());
        set_flags(pop());
        slice_end = 0;
        break;

      case 0xD0: decode(fetch8()); set_rm8(uint8_t(alu::shift<8>(f, reg(), rm8(), 1, traits(M).i8086_microcode))); break;
      case 0xD1: decode(fetch8()); set_rm16(alu::shift<16>(f, reg(), rm16(), 1, traits(M).i8086_microcode)); break;
      case 0xD2:
        decode(fetch8());
        set_rm8(uint8_t(alu::shift<8>(f, reg(), rm8(), shift_count<M>(), traits(M).i8086_microcode)));
        break;
      case 0xD3:
        decode(fetch8());
        set_rm16(alu::shift<16>(f, reg(), rm16(), shift_count<M>(), traits(M).i8086_microcode));
        break;
      case 0xD4: aam<M>(fetch8()); break;
      case 0xD5: {
        uint8_t base = fetch8();
        // AH times the base plus AL, kept to a byte: AH 4, AL 2 and base 10 give 42 (2Ah). The
        // flags are those of this addition, and AH is cleared only after it has been used.
        r8(0) = uint8_t(alu::add<8>(f, r8(0), uint8_t(r8(4) * base)));
        r8(4) = 0;
        break;
      }
      case 0xD6: r8(0) = f.cf() ? 0xFF : 0x00; break;
      // The sum wraps at 64K: BX FFFFh and AL 2 read offset 1.
      case 0xD7: r8(0) = read8(data_seg(), uint16_t(r[BX].x + r8(0))); break;
      case 0xD8: case 0xD9: case 0xDA: case 0xDB:
      case 0xDC: case 0xDD: case 0xDE: case 0xDF:
        decode(fetch8());
        if (sys.cr0 & (kEM | kTS)) throw Fault{kDeviceNotAvailable};  // emulated, or another task's
        if (coprocessor) coprocessor->escape(*this, op);
        else if (!is_reg()) rm16();  // no coprocessor, but the operand's first word is read
        break;

      // CX is decremented on the left of &&, so it counts down even when ZF ends the loop.
      // Starting from 0 it wraps to FFFFh, which makes 65536 passes. The plain C++ decrement
      // leaves the emulated flags alone, and JCXZ at E3h only tests CX.
      case 0xE0: { int8_t d = int8_t(fetch8()); jump_if(--r[CX].x != 0 && !f.zf(), d); break; }
      case 0xE1: { int8_t d = int8_t(fetch8()); jump_if(--r[CX].x != 0 && f.zf(), d); break; }
      case 0xE2: { int8_t d = int8_t(fetch8()); jump_if(--r[CX].x != 0, d); break; }
      case 0xE3: { int8_t d = int8_t(fetch8()); jump_if(r[CX].x == 0, d); break; }
      case 0xE4: r8(0) = in8(fetch8()); break;
      case 0xE5: r[AX].x = in16(fetch8()); break;
      case 0xE6: out8(fetch8(), r8(0)); break;
      case 0xE7: out16(fetch8(), r[AX].x); break;
      case 0xE8: {
        // Fetched in its own statement because the target is relative to the next instruction: ip
        // must have moved past the displacement before it is added.
        uint16_t d = fetch16();
        call_near(ip + d);
        break;
      }
      case 0xE9: { uint16_t d = fetch16(); jump_to(ip + d); break; }
      case 0xEA: {
        uint16_t off = fetch16(), seg = fetch16();
        far_transfer(seg, off, false);
        break;
      }
      case 0xEB: { int8_t d = int8_t(fetch8()); jump_to(eip + d); break; }
      case 0xEC: r8(0) = in8(r[DX].x); break;
      case 0xED: r[AX].x = in16(r[DX].x); break;
      case 0xEE: out8(r[DX].x, r8(0)); break;
      case 0xEF: out16(r[DX].x, r[AX].x); break;

      case 0xF1:
        if constexpr (!traits(M).i8086_microcode) {
          invalid();
          break;
        }
        [[fallthrough]];
      case 0xF0:
        // Recorded only for models that restrict LOCK; elsewhere the prefix is merely counted.
        if constexpr (traits(M).lock_checks) locked = true;
        if (prefix_overflow<M>(++prefixes)) break;
        goto next_byte;
      case 0xF2: case 0xF3:
        // The last of several repeat prefixes wins. Besides the string instructions, group3 reads
        // rep for the 8086's IMUL and IDIV.
        rep = op;
        if (prefix_overflow<M>(++prefixes)) break;
        goto next_byte;
      case 0xF4:
        privileged();
        halted = true;
        slice_end = 0;
        break;
      case 0xF5: f.complement_cf(); break;
      case 0xF6: group3<8, M>(); break;
      case 0xF7: group3<16, M>(); break;
      case 0xF8: f.set_cf(false); break;
      case 0xF9: f.set_cf(true); break;
      case 0xFA: io_privileged(); f.put(IF, false); break;
      case 0xFB:
        io_privileged();
        // The one-instruction delay applies only when IF goes from clear to set, so a row of STIs
        // cannot hold interrupts off for good. It lets STI followed by HLT or a return finish the
        // pair before an interrupt is taken.
        if (!f.has(IF)) inhibit = true;
        f.put(IF, true);
        slice_end = 0;
        break;
      case 0xFC: f.put(DF, false); break;
      case 0xFD: f.put(DF, true); break;
      case 0xFE: group4<M>(); break;
      case 0xFF: group5<M>(); break;
    }
  } catch (const Fault& fault) {
    // This runs outside the try block, so a Fault that escapes from raise is not caught here but
    // passes to the caller of step().
    raise(fault);
  }
}

#undef ALU_OPS
#undef JCC

// The body of step() is defined in this source file alone, so each model needs its line here; a
// model used elsewhere without one would fail to link.
template void Core::step<Model::i8086>();
template void Core::step<Model::i80286>();
template void Core::step<Model::i80386>();
template void Core::step<Model::i80486>();
template void Core::step<Model::pentium>();

}  // namespace machine
