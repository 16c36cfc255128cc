// The random instruction streams of unicorn_diff: what each instruction
// reads, defines and leaves undefined of the flags, laid out forward only.
// 16-bit code (real mode) or 32-bit code (a D=1 segment), on the 386 with
// the other size's forms by 66h and 67h.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "machine/cpu/regs.h"

namespace machine::diff {

using Rng = std::mt19937_64;

constexpr uint16_t kArith = CF | PF | AF | ZF | SF | OF;

// Where 32-bit displacements and addresses point: mostly at the memory
// under test, [lo, lo + size) (size 0: anywhere, in 16-bit code).
struct Window {
  uint32_t lo = 0, size = 0;
};

// One generated instruction and what it does to the flags.
struct Insn {
  std::vector<uint8_t> bytes;
  uint16_t reads = 0;      // flags it reads (none may be undefined then)
  uint16_t defines = 0;    // flags it sets to a defined value
  uint16_t undefined = 0;  // flags it leaves undefined
  int branch = 0;          // 0, or the size of a forward displacement at its end (1, 2 or 4)
  int target = -1;         // the instruction it jumps to (an index; the count: the end)
  int count = 1;           // machine instructions in it (MOV CL, n before a shift by CL)
  size_t op_at = 0;        // where the instruction under test starts (behind that MOV)
};

uint16_t jcc_reads(uint8_t cc) {
  static constexpr uint16_t kReads[8] = {OF, CF, ZF, CF | ZF, SF, PF, SF | OF, ZF | SF | OF};
  return kReads[(cc >> 1) & 7];
}

class Generator {
 public:
  // wide: the 386's forms of the other size too (66h, 67h, FS, GS);
  // code32: the code segment's default sizes are 32 bits.
  // i486, p5: the 486's and the Pentium's instructions too.
  Generator(Rng& rng, bool wide, bool code32 = false, Window window = {}, bool i486 = false, bool p5 = false)
      : r_(rng), wide_(wide), code32_(code32), i486_(i486), p5_(p5), window_(window) {}

  std::vector<Insn> stream(int n) {
    std::vector<Insn> out;
    std::vector<uint16_t> join(size_t(n) + 1, 0);  // flags undefined on a path that jumps here
    uint16_t unknown = 0;
    for (int i = 0; i < n; ++i) {
      unknown |= join[size_t(i)];
      Insn in;
      do in = sized(i, n); while (in.reads & unknown);
      unknown = (unknown & ~in.defines) | in.undefined;
      if (in.branch) join[size_t(in.target)] |= unknown;
      out.push_back(std::move(in));
    }
    return out;
  }

 private:
  uint32_t u(uint32_t n) { return uint32_t(r_() % n); }
  uint8_t byte() { return uint8_t(r_()); }
  int word() const { return o32_ ? 4 : 2; }  // an operand-sized immediate of a word form

  // One instruction; on the 386 now and then at the other operand size
  // (66h before it). one() may fix the size (o32_) of a form it makes.
  Insn sized(int i, int n) {
    o32_ = (wide_ && u(3) == 0) != code32_;
    Insn in = one(i, n);
    if (o32_ != code32_) in.bytes.insert(in.bytes.begin() + in.op_at, 0x66);
    return in;
  }

  // A ModR/M byte and its displacement: a register (mod 3) now and then,
  // else memory through DS or SS, with an ES, SS or DS override at times.
  // On the 386 also FS and GS, and 32-bit addressing (67h, SIB).
  // The opcode (its last `opcode` bytes) is in place; prefixes go before it.
  void modrm(Insn& in, int reg, bool memory_only = false, int opcode = 1) {
    int mod = memory_only || u(3) ? int(u(3)) : 3;
    int rm = int(u(8));
    if (mod != 3 && u(6) == 0) {
      static constexpr uint8_t kOverrides[] = {0x26, 0x36, 0x3E, 0x64, 0x65};
      in.bytes.insert(in.bytes.end() - opcode, kOverrides[u(wide_ ? 5 : 3)]);
    }
    const bool p67 = wide_ && mod != 3 && u(4) == 0;
    const bool a32 = p67 != code32_;
    if (p67) in.bytes.insert(in.bytes.end() - opcode, 0x67);
    in.bytes.push_back(uint8_t(mod << 6 | (reg & 7) << 3 | rm));
    if (mod == 3) return;  // a register: no SIB, no displacement
    if (!a32) {
      if (mod == 1) in.bytes.push_back(byte());
      if (mod == 2 || (mod == 0 && rm == 6)) imm(in, 2);
      return;
    }
    bool disp32 = mod == 2 || (mod == 0 && rm == 5);
    if (rm == 4) {  // SIB: scale, index (4: none), base (5 with mod 0: a displacement)
      const uint8_t sib = byte();
      in.bytes.push_back(sib);
      disp32 |= mod == 0 && (sib & 7) == 5;
    }
    if (mod == 1) in.bytes.push_back(byte());
    if (disp32) displacement32(in);
  }
  void imm(Insn& in, int n) {
    for (int i = 0; i < n; ++i) in.bytes.push_back(byte());
  }
  // In 32-bit code an address in the window or a small displacement; in
  // 16-bit code any (the segment's 64 KiB bound it).
  void displacement32(Insn& in) {
    if (!window_.size) return imm(in, 4);
    uint32_t d = u(2) ? window_.lo + u(window_.size) : uint32_t(int32_t(u(512)) - 256);
    for (int i = 0; i < 4; ++i) in.bytes.push_back(uint8_t(d >> 8 * i));
  }
  void arith(Insn& in, int op) {
    // ADD OR ADC SBB AND SUB XOR CMP
    if (op == 2 || op == 3) in.reads = CF;
    in.defines = kArith;
    if (op == 1 || op == 4 || op == 6) in.defines &= ~AF, in.undefined = AF;
  }
  // A shift or rotate (/n) of a w-byte operand by `count`.
  void shift_flags(Insn& in, int n, int count, int w) {
    count &= 31;
    if (count == 0) return;
    const bool rotate = n < 4;
    if (n == 2 || n == 3) in.reads = CF;
    in.defines = rotate ? CF | OF : kArith & ~AF;
    if (!rotate) in.undefined |= AF;
    if (count != 1) in.undefined |= OF;
    if (!rotate && count >= 8 * w) in.undefined |= CF;
    in.defines &= ~in.undefined;
  }

  // The 486's and the Pentium's additions (0Fh map).
  Insn later_model(int w) {
    Insn in;
    auto& b = in.bytes;
    switch (u(p5_ ? 5 : 3)) {
      case 0:  // BSWAP r32 (at 16 bits undefined)
        o32_ = true;
        b.insert(b.end(), {0x0F, uint8_t(0xC8 + u(8))});
        break;
      case 1: case 2:  // XADD, CMPXCHG: the flags of ADD and CMP
        b.insert(b.end(), {0x0F, uint8_t((u(2) ? 0xC0 : 0xB0) | w)});
        modrm(in, int(u(8)), false, 2);
        in.defines = kArith;
        break;
      case 3: {  // CMOVcc
        const uint8_t cc = uint8_t(u(16));
        b.insert(b.end(), {0x0F, uint8_t(0x40 | cc)});
        modrm(in, int(u(8)), false, 2);
        in.reads = jcc_reads(cc);
        break;
      }
      default:  // CMPXCHG8B: ZF alone
        o32_ = code32_;
        b.insert(b.end(), {0x0F, 0xC7});
        modrm(in, 1, true, 2);
        in.defines = ZF;
        break;
    }
    return in;
  }

  Insn one(int i, int n) {
    Insn in;
    auto& b = in.bytes;
    const int w = int(u(2));  // 0: byte, 1: word
    if (i486_ && u(12) == 0) return later_model(w);
    switch (u(20)) {
      case 0: case 1: case 2: {  // ALU r/m,r / r,r/m / AL|AX,imm
        int op = int(u(8)), form = int(u(3));
        b.push_back(uint8_t(op << 3 | (form == 2 ? 4 : form * 2) | w));
        if (form == 2) imm(in, w ? word() : 1);
        else modrm(in, int(u(8)));
        arith(in, op);
        break;
      }
      case 3: {  // 80/81/83 /op imm
        int op = int(u(8)), form = int(u(3));
        b.push_back(uint8_t(0x80 | form | (form == 2 ? 1 : 0)));
        modrm(in, op);
        imm(in, form == 1 ? word() : 1);
        arith(in, op);
        break;
      }
      case 4: {  // INC/DEC
        if (u(2)) b.push_back(uint8_t(0x40 + u(16)));
        else b.push_back(uint8_t(0xFE | w)), modrm(in, int(u(2)));
        in.defines = kArith & ~CF;
        break;
      }
      case 5: case 6: {  // MOV
        switch (u(4)) {
          case 0: b.push_back(uint8_t(0x88 + u(4))), modrm(in, int(u(8))); break;
          case 1: b.push_back(uint8_t(0xB0 + u(16))), imm(in, b[0] >= 0xB8 ? word() : 1); break;
          case 2: b.push_back(uint8_t(0xC6 | w)), modrm(in, 0), imm(in, w ? word() : 1); break;
          default:  // MOV r/m, sreg (at 32 bits the 386 leaves a register's high half undefined)
            o32_ = false;
            b.push_back(0x8C), modrm(in, int(u(wide_ ? 6 : 4)));
            break;
        }
        break;
      }
      case 7: {  // XCHG, LEA, XLAT, CBW, CWD, NOP
        switch (u(6)) {
          case 0: b.push_back(uint8_t(0x86 | w)), modrm(in, int(u(8))); break;
          case 1: b.push_back(uint8_t(0x90 + u(8))); break;
          case 2: b.push_back(0x8D), modrm(in, int(u(8)), true); break;
          case 3: b.push_back(0xD7); break;
          default: b.push_back(uint8_t(0x98 + u(2))); break;
        }
        break;
      }
      case 8: {  // TEST
        switch (u(3)) {
          case 0: b.push_back(uint8_t(0x84 | w)), modrm(in, int(u(8))); break;
          case 1: b.push_back(uint8_t(0xA8 | w)), imm(in, w ? word() : 1); break;
          default: b.push_back(uint8_t(0xF6 | w)), modrm(in, 0), imm(in, w ? word() : 1); break;
        }
        in.defines = kArith & ~AF;
        in.undefined = AF;
        break;
      }
      case 9: {  // NOT, NEG, MUL, IMUL
        int op = 2 + int(u(4));
        if (op >= 4 && u(3) == 0) {  // IMUL r, r/m, imm
          bool small = u(2);
          b.push_back(small ? 0x6B : 0x69);
          modrm(in, int(u(8)));
          imm(in, small ? 1 : word());
          op = 5;
        } else {
          b.push_back(uint8_t(0xF6 | w));
          modrm(in, op);
        }
        if (op == 3) in.defines = kArith;
        if (op >= 4) in.defines = CF | OF, in.undefined = SF | ZF | AF | PF;
        break;
      }
      case 10: case 11: {  // shifts and rotates by 1, by an immediate, by CL
        int op = int(u(7));
        if (op == 6) op = 7;
        int form = int(u(3)), count = 1;
        if (form == 0) {
          b.push_back(uint8_t(0xD0 | w));
          modrm(in, op);
        } else if (form == 1) {
          count = int(u(34));
          b.push_back(uint8_t(0xC0 | w));
          modrm(in, op);
          b.push_back(uint8_t(count));
        } else {  // MOV CL, n first: the count is then known
          count = int(u(34));
          b.push_back(0xB1);
          b.push_back(uint8_t(count));
          b.push_back(uint8_t(0xD2 | w));
          modrm(in, op);
          in.count = 2;
          in.op_at = 2;
        }
        shift_flags(in, op, count, w ? (o32_ ? 4 : 2) : 1);
        break;
      }
      case 12: {  // flag instructions
        static constexpr uint8_t kOps[] = {0xF8, 0xF9, 0xF5, 0xFC, 0xFD, 0xFA, 0xFB, 0x9E, 0x9F};
        uint8_t op = kOps[u(9)];
        b.push_back(op);
        if (op == 0xF8 || op == 0xF9) in.defines = CF;
        if (op == 0xF5) in.reads = CF, in.defines = CF;
        if (op == 0x9E) in.defines = SF | ZF | AF | PF | CF;
        if (op == 0x9F) in.reads = SF | ZF | AF | PF | CF;
        break;
      }
      case 13: case 14: {  // the stack
        switch (u(9)) {
          case 0: b.push_back(uint8_t(0x50 + u(8))); break;
          case 1: b.push_back(uint8_t(0x58 + u(8))); break;
          case 2: b.push_back(0x68), imm(in, word()); break;
          case 3: b.push_back(0x6A), imm(in, 1); break;
          case 4: b.push_back(0xFF), modrm(in, 6); break;
          case 5: b.push_back(0x8F), modrm(in, 0); break;
          case 6: b.push_back(uint8_t(0x60 + u(2))); break;  // PUSHA, POPA
          case 7: o32_ = false, b.push_back(uint8_t(0x06 + 8 * u(4))); break;  // PUSH sreg
          default:
            if (u(2)) b.push_back(0x9C), in.reads = kArith;  // PUSHF
            else o32_ = code32_, b.push_back(0xC8), imm(in, 2), b.push_back(0), b.push_back(0xC9);  // ENTER n,0; LEAVE
            break;
        }
        break;
      }
      case 15: {  // string instructions, once or repeated (MOV CX or ECX, n first)
        static constexpr uint8_t kOps[] = {0xA4, 0xAA, 0xAC, 0xAE, 0xA6};
        const uint8_t op = kOps[u(5)];
        const bool compares = op == 0xAE || op == 0xA6;
        if (!code32_) o32_ = false;
        int times = 1;
        if (u(2)) {
          times = int(u(9));
          b.insert(b.end(), {0xB9, uint8_t(times), 0});
          if (code32_) b.insert(b.end(), {0, 0});
          b.push_back(compares && u(2) ? 0xF2 : 0xF3);  // REPNE, REP/REPE
          in.count = 2;
          in.op_at = b.size() - 1;
        }
        if (u(4) == 0) b.push_back(u(2) ? 0x26 : 0x36);  // the source's segment
        b.push_back(uint8_t(op | w));
        if (compares && times) in.defines = kArith;
        break;
      }
      default: {  // forward branches
        o32_ = code32_;
        const int rel = code32_ ? 4 : 2;
        const int skip = int(u(std::min(4, n - i)));
        in.target = i + 1 + skip;
        switch (u(5)) {
          case 0: {
            uint8_t cc = uint8_t(u(16));
            b.push_back(uint8_t(0x70 | cc));
            in.reads = jcc_reads(cc);
            in.branch = 1;
            break;
          }
          case 1: b.push_back(0xEB), in.branch = 1; break;
          case 2: b.push_back(u(2) ? 0xE9 : 0xE8), in.branch = rel; break;  // JMP, CALL rel16/rel32
          default: {
            uint8_t op = uint8_t(0xE0 + u(4));  // LOOPNZ LOOPZ LOOP JCXZ
            b.push_back(op);
            if (op < 0xE2) in.reads = ZF;
            in.branch = 1;
            break;
          }
        }
        for (int k = 0; k < in.branch; ++k) b.push_back(0);
        break;
      }
    }
    return in;
  }

  Rng& r_;
  const bool wide_, code32_, i486_, p5_;
  const Window window_;
  bool o32_ = false;  // the instruction being made is a 32-bit form
};

// Lays the stream out from offset 0 of its code and fills in the branches;
// behind it a HLT. offsets[i]: where instruction i starts (offsets[n]: the HLT).
std::vector<uint8_t> assemble(std::vector<Insn>& s, std::vector<uint16_t>& offsets) {
  offsets.assign(s.size() + 1, 0);
  for (size_t i = 0; i < s.size(); ++i) offsets[i + 1] = uint16_t(offsets[i] + s[i].bytes.size());
  std::vector<uint8_t> code;
  for (size_t i = 0; i < s.size(); ++i) {
    Insn& in = s[i];
    if (in.branch) {
      const int rel = offsets[size_t(in.target)] - offsets[i + 1];
      const size_t at = in.bytes.size() - size_t(in.branch);
      for (int k = 0; k < in.branch; ++k) in.bytes[at + size_t(k)] = uint8_t(rel >> 8 * k);
    }
    code.insert(code.end(), in.bytes.begin(), in.bytes.end());
  }
  code.push_back(0xF4);
  return code;
}


}  // namespace machine::diff
