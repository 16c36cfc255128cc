// Differential fuzz: the same random instruction streams on our CPU (bare,
// through its public face) and on unicorn (QEMU's CPU as a library, an
// oracle for tests only), then registers, flags and memory compared. Ours
// runs each stream twice, each instruction from its bytes and in decoded
// blocks, which must agree to the bit; unicorn runs to the address where
// ours stopped (repeated string instructions count their repetitions).
//   unicorn_diff [--cpu=286|386] [--seconds=S] [--cases=N] [--seed=N]
//
// Real mode on the 286 model (16-bit code) and on the 386 (the same with
// 66h and 67h forms, SIB, FS and GS), over what they and a modern CPU do
// alike. Left out, and why:
//   - flags the manuals leave undefined after an instruction (AF after
//     logic ops and shifts, SF/ZF/AF/PF after MUL and IMUL, OF after a shift
//     or rotate by more than 1, CF after a shift by the operand's width or
//     more); no instruction reads a flag while it is undefined, and the
//     final comparison masks those still undefined
//   - FLAGS bits 12-15 and POPF/IRET: the 286 keeps IOPL and NT at zero in
//     real mode, later models do not
//   - BCD adjustments (DAA, DAS, AAA, AAS, AAM, AAD): undefined flags that
//     differ by model
//   - DIV, IDIV, BOUND, INT, INTO, HLT, IN/OUT and the 0Fh map: exceptions,
//     interrupts and ports go through unicorn's hooks, not its guest
//   - segment register loads and CS overrides: they would let data writes
//     reach the code (self-modifying code is a test of its own)
//   - MOV r32, sreg: the 386 leaves the high half undefined
//   - 32-bit addressing for string instructions, XLAT and LOOP (ECX, ESI,
//     EDI would count and point far); an offset past FFFFh faults on ours
//     and not on unicorn, so the stream is cut there
//   - RET, and backward branches: a stream runs forward, once
//   - a word at offset FFFFh and other limit faults of the 286: a stream
//     that faults on our CPU is compared up to the instruction that faulted
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"
#include "machine/memory/memory.h"

using namespace machine;

namespace {

using Rng = std::mt19937_64;

constexpr uint16_t kArith = CF | PF | AF | ZF | SF | OF;
constexpr uint16_t kCompared = kArith | TF | IF | DF;  // FLAGS bits both keep alike
constexpr uint16_t kCodeSeg = 0x8000, kCodeOff = 0x0100;
constexpr uint32_t kCode = kCodeSeg * 16u + kCodeOff;
// Every data segment's 64 KiB lies in [kDataLo, kDataHi), filled at random.
constexpr uint32_t kDataLo = 0x10000, kDataHi = 0x40000;
constexpr uint16_t kDataSegs[] = {0x1000, 0x1234, 0x2000, 0x2FFF, 0x3000};
// Every interrupt vector leads to a HLT here: a fault shows as CS:IP F000:0000.
constexpr uint16_t kTrapSeg = 0xF000;
constexpr int kMaxInsns = 24;
constexpr uint64_t kMaxSteps = 10000;  // unicorn's, each repetition one

// One generated instruction and what it does to the flags.
struct Insn {
  std::vector<uint8_t> bytes;
  uint16_t reads = 0;      // flags it reads (none may be undefined then)
  uint16_t defines = 0;    // flags it sets to a defined value
  uint16_t undefined = 0;  // flags it leaves undefined
  int branch = 0;          // 0, or the size of a forward displacement at its end (1 or 2)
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
  // wide: the 386's 32-bit forms too (66h, 67h, FS, GS).
  Generator(Rng& rng, bool wide) : r_(rng), wide_(wide) {}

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

  // One instruction; on the 386 now and then at 32 bits (66h before it).
  Insn sized(int i, int n) {
    o32_ = wide_ && u(3) == 0;
    Insn in = one(i, n);
    if (o32_) in.bytes.insert(in.bytes.begin() + in.op_at, 0x66);
    return in;
  }

  // A ModR/M byte and its displacement: a register (mod 3) now and then,
  // else memory through DS or SS, with an ES, SS or DS override at times.
  // On the 386 also FS and GS, and 32-bit addressing (67h, SIB).
  void modrm(Insn& in, int reg, bool memory_only = false) {
    int mod = memory_only || u(3) ? int(u(3)) : 3;
    int rm = int(u(8));
    if (mod != 3 && u(6) == 0) {  // before the opcode
      static constexpr uint8_t kOverrides[] = {0x26, 0x36, 0x3E, 0x64, 0x65};
      in.bytes.insert(in.bytes.end() - 1, kOverrides[u(wide_ ? 5 : 3)]);
    }
    const bool a32 = wide_ && mod != 3 && u(4) == 0;
    if (a32) in.bytes.insert(in.bytes.end() - 1, 0x67);
    in.bytes.push_back(uint8_t(mod << 6 | (reg & 7) << 3 | rm));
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
    if (disp32) imm(in, 4);
  }
  void imm(Insn& in, int n) {
    for (int i = 0; i < n; ++i) in.bytes.push_back(byte());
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

  Insn one(int i, int n) {
    Insn in;
    auto& b = in.bytes;
    const int w = int(u(2));  // 0: byte, 1: word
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
            else o32_ = false, b.push_back(0xC8), imm(in, 2), b.push_back(0), b.push_back(0xC9);  // ENTER n,0; LEAVE
            break;
        }
        break;
      }
      case 15: {  // string instructions, once or repeated (MOV CX, n first)
        static constexpr uint8_t kOps[] = {0xA4, 0xAA, 0xAC, 0xAE, 0xA6};
        const uint8_t op = kOps[u(5)];
        const bool compares = op == 0xAE || op == 0xA6;
        o32_ = false;
        int times = 1;
        if (u(2)) {
          times = int(u(9));
          b.insert(b.end(), {0xB9, uint8_t(times), 0});
          b.push_back(compares && u(2) ? 0xF2 : 0xF3);  // REPNE, REP/REPE
          in.count = 2;
        }
        if (u(4) == 0) b.push_back(u(2) ? 0x26 : 0x36);  // the source's segment
        b.push_back(uint8_t(op | w));
        if (compares && times) in.defines = kArith;
        break;
      }
      default: {  // forward branches
        o32_ = false;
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
          case 2: b.push_back(u(2) ? 0xE9 : 0xE8), in.branch = 2; break;  // JMP, CALL rel16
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
  const bool wide_;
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
      in.bytes[at] = uint8_t(rel);
      if (in.branch == 2) in.bytes[at + 1] = uint8_t(rel >> 8);
    }
    code.insert(code.end(), in.bytes.begin(), in.bytes.end());
  }
  code.push_back(0xF4);
  return code;
}

struct Case {
  std::vector<Insn> insns;
  std::vector<uint8_t> code;
  std::vector<uint16_t> offsets;
  Regs32 regs;  // on the 286 the high halves are zero
};

// The machine state that both sides are compared on.
struct Snapshot {
  Regs32 regs;
  std::vector<uint8_t> data;  // [kDataLo, kDataHi)
};

// The registers compared: their names, unicorn's, and where Regs32 keeps them.
struct RegField {
  const char* name;
  int uc;
  uint32_t Regs32::*wide;
  uint16_t Regs32::*seg;
};
const RegField kRegFields[] = {
    {"eax", UC_X86_REG_EAX, &Regs32::eax, nullptr}, {"ebx", UC_X86_REG_EBX, &Regs32::ebx, nullptr},
    {"ecx", UC_X86_REG_ECX, &Regs32::ecx, nullptr}, {"edx", UC_X86_REG_EDX, &Regs32::edx, nullptr},
    {"esi", UC_X86_REG_ESI, &Regs32::esi, nullptr}, {"edi", UC_X86_REG_EDI, &Regs32::edi, nullptr},
    {"ebp", UC_X86_REG_EBP, &Regs32::ebp, nullptr}, {"esp", UC_X86_REG_ESP, &Regs32::esp, nullptr},
    {"cs", UC_X86_REG_CS, nullptr, &Regs32::cs},    {"ds", UC_X86_REG_DS, nullptr, &Regs32::ds},
    {"es", UC_X86_REG_ES, nullptr, &Regs32::es},    {"ss", UC_X86_REG_SS, nullptr, &Regs32::ss},
    {"fs", UC_X86_REG_FS, nullptr, &Regs32::fs},    {"gs", UC_X86_REG_GS, nullptr, &Regs32::gs},
    {"eip", UC_X86_REG_EIP, &Regs32::eip, nullptr}, {"eflags", UC_X86_REG_EFLAGS, &Regs32::eflags, nullptr},
};
uint32_t get(const Regs32& r, const RegField& f) { return f.wide ? r.*f.wide : r.*f.seg; }
void set(Regs32& r, const RegField& f, uint32_t v) {
  if (f.wide) r.*f.wide = v;
  else r.*f.seg = uint16_t(v);
}

std::string hex(const std::vector<uint8_t>& b, size_t from, size_t to) {
  std::string s;
  char buf[4];
  for (size_t i = from; i < to && i < b.size(); ++i) {
    snprintf(buf, sizeof buf, "%02X", b[i]);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  return s;
}

class Ours {
 public:
  explicit Ours(Model model) : m_(std::make_unique<Machine>()), wide_(model == Model::i80386) {
    std::memset(m_->mem().data(), 0, Memory::kSize);
    m_->mem().set_a20(true);
    for (int v = 0; v < 256; ++v) m_->mem().write16(uint32_t(4 * v), 0), m_->mem().write16(uint32_t(4 * v + 2), kTrapSeg);
    m_->mem().write8(kTrapSeg * 16u, 0xF4);
    cpu().set_model(model);
    cpu().set_bare(true);
  }
  Cpu& cpu() { return m_->cpu(); }
  Memory& mem() { return m_->mem(); }

  void load(const Case& c, const std::vector<uint8_t>& data) {
    std::memcpy(mem().data() + kDataLo, data.data(), data.size());
    std::memset(mem().data() + kCode, 0, 0x10000 - kCodeOff);
    std::memcpy(mem().data() + kCode, c.code.data(), c.code.size());
    if (wide_) return cpu().set_regs32(c.regs);
    const Regs32& r = c.regs;
    Regs x;
    x.ax = uint16_t(r.eax), x.bx = uint16_t(r.ebx), x.cx = uint16_t(r.ecx), x.dx = uint16_t(r.edx);
    x.si = uint16_t(r.esi), x.di = uint16_t(r.edi), x.bp = uint16_t(r.ebp), x.sp = uint16_t(r.esp);
    x.cs = r.cs, x.ds = r.ds, x.es = r.es, x.ss = r.ss;
    x.ip = uint16_t(r.eip), x.flags = uint16_t(r.eflags);
    cpu().set_regs(x);
  }
  bool faulted() const {
    Regs r = m_->cpu().regs();
    return r.cs == kTrapSeg && r.ip == 0;
  }
  Snapshot snapshot() {
    Snapshot s{{}, std::vector<uint8_t>(mem().data() + kDataLo, mem().data() + kDataHi)};
    if (wide_) {
      s.regs = cpu().regs32();
      return s;
    }
    const Regs x = cpu().regs();
    s.regs = {x.ax, x.bx, x.cx, x.dx, x.si, x.di, x.bp, x.sp, x.ip, x.flags, x.cs, x.ds, x.es, x.ss, 0, 0, 0};
    return s;
  }

 private:
  std::unique_ptr<Machine> m_;
  bool wide_;
};

class Unicorn {
 public:
  Unicorn() {
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
      fprintf(stderr, "unicorn_diff: unicorn cannot make an x86 engine\n");
      exit(2);
    }
    uc_mem_map(uc_, 0, Memory::kSize, UC_PROT_ALL);
  }
  ~Unicorn() { uc_close(uc_); }

  // Runs the case up to the linear address `end` (where ours stopped: each
  // stream runs forward, so it comes there once, a repeated string
  // instruction aside); false, and why, when unicorn stops elsewhere.
  bool run(const Case& c, const std::vector<uint8_t>& data, uint32_t end, std::string& why) {
    uc_mem_write(uc_, kDataLo, data.data(), data.size());
    std::vector<uint8_t> code(0x10000 - kCodeOff, 0);
    std::memcpy(code.data(), c.code.data(), c.code.size());
    uc_mem_write(uc_, kCode, code.data(), code.size());
    uc_ctl_remove_cache(uc_, kCode, kCode + uint64_t(code.size()));
    const Regs32& r = c.regs;
    for (const RegField& f : kRegFields) {
      uint32_t v = get(r, f);
      uc_reg_write(uc_, f.uc, &v);
    }
    const uint32_t start = r.cs * 16u + r.eip;
    if (start == end) return true;
    uc_err e = uc_emu_start(uc_, start, end, 0, kMaxSteps);
    uint32_t cs = 0, ip = 0;
    uc_reg_read(uc_, UC_X86_REG_CS, &cs);
    uc_reg_read(uc_, UC_X86_REG_IP, &ip);
    if (e != UC_ERR_OK) why = uc_strerror(e);
    else if (cs * 16 + ip != end) why = "it did not come to where ours stopped";
    return why.empty();
  }
  Snapshot snapshot() {
    Snapshot s;
    for (const RegField& f : kRegFields) {
      uint32_t v = 0;
      uc_reg_read(uc_, f.uc, &v);
      set(s.regs, f, v);
    }
    s.data.resize(kDataHi - kDataLo);
    uc_mem_read(uc_, kDataLo, s.data.data(), s.data.size());
    return s;
  }

 private:
  uc_engine* uc_ = nullptr;
};

// What differs between two states, flags under the mask; empty: nothing.
std::string differences(const Snapshot& a, const Snapshot& b, uint16_t flag_mask, const char* an,
                        const char* bn) {
  std::string d;
  char buf[96];
  for (const RegField& f : kRegFields) {
    uint32_t va = get(a.regs, f), vb = get(b.regs, f);
    if (f.wide == &Regs32::eflags) va &= flag_mask, vb &= flag_mask;
    if (va != vb) snprintf(buf, sizeof buf, "%s %s %X %s %X; ", f.name, an, va, bn, vb), d += buf;
  }
  for (size_t i = 0; i < a.data.size(); ++i)
    if (a.data[i] != b.data[i]) {
      snprintf(buf, sizeof buf, "memory %05zX %s %02X %s %02X; ", kDataLo + i, an, a.data[i], bn, b.data[i]);
      d += buf;
      break;
    }
  return d;
}

struct Options {
  double seconds = 3;
  unsigned long cases = 0;
  unsigned long seed = 1;
  Model model = Model::i80286;  // the 386: 32-bit forms too
};

class Fuzz {
 public:
  explicit Fuzz(const Options& o)
      : o_(o), wide_(o.model == Model::i80386), rng_(o.seed), data_(kDataHi - kDataLo), ours_(o.model) {}

  int run() {
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (o_.cases ? cases_ < o_.cases : elapsed() < o_.seconds) {
      if (cases_ % 256 == 0)
        for (auto& b : data_) b = uint8_t(rng_());
      one(make_case());
      ++cases_;
    }
    printf("unicorn_diff: %s, %lu cases, %lu instructions compared (%lu streams cut at a fault), "
           "%.1f s, seed %lu: %lu differences\n",
           model_name(o_.model), cases_, instructions_, faults_, elapsed(), o_.seed, found_);
    return found_ ? 1 : 0;
  }

 private:
  Case make_case() {
    Case c;
    Generator g(rng_, wide_);
    c.insns = g.stream(1 + int(rng_() % kMaxInsns));
    c.code = assemble(c.insns, c.offsets);
    Regs32& r = c.regs;
    for (uint32_t* f : {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp}) {
      *f = wide_ ? uint32_t(rng_()) : uint16_t(rng_());
      if (rng_() % 4 == 0) *f = uint32_t(rng_() % 16);  // small values: LOOP, shifts, ends of segments
    }
    r.cs = kCodeSeg;
    r.eip = kCodeOff;
    for (uint16_t* f : {&r.ds, &r.es, &r.ss, &r.fs, &r.gs}) *f = kDataSegs[rng_() % std::size(kDataSegs)];
    if (!wide_) r.fs = r.gs = 0;
    r.eflags = uint16_t(0x0002 | (rng_() & (kArith | DF | IF)));
    return c;
  }

  // Steps our CPU through the case, at most `limit` instructions: how many
  // ran before a fault or the HLT, and the flags undefined then.
  uint64_t walk(const Case& c, uint64_t limit, uint16_t* unknown, bool* faulted) {
    ours_.cpu().set_decoded(false);
    ours_.load(c, data_);
    *unknown = 0;
    *faulted = false;
    uint64_t done = 0;
    while (done < limit) {
      const uint16_t ip = uint16_t(ours_.cpu().regs().ip - kCodeOff);
      size_t i = 0;
      while (i < c.insns.size() && c.offsets[i] != ip) ++i;
      if (i == c.insns.size()) break;  // at the HLT
      for (int k = 0; k < c.insns[i].count && done < limit; ++k) {
        ours_.cpu().run(1);
        if (ours_.faulted()) {
          *faulted = true;
          return done;
        }
        ++done;
      }
      *unknown = uint16_t((*unknown & ~c.insns[i].defines) | c.insns[i].undefined);
    }
    return done;
  }

  // Both sides from the start, ours `count` instructions on each of its
  // paths (each instruction from its bytes, and decoded blocks: they must
  // agree to the bit), unicorn to where ours stopped; what differs.
  std::string compare(const Case& c, uint64_t count, uint16_t unknown) {
    std::string d;
    Snapshot first;
    for (bool decoded : {false, true}) {
      ours_.cpu().set_decoded(decoded);
      ours_.load(c, data_);
      if (count) ours_.cpu().run(count);
      Snapshot s = ours_.snapshot();
      if (!decoded) first = std::move(s);
      else if (d = differences(first, s, 0xFFFF, "exact", "decoded"); !d.empty()) return d;
    }
    std::string why;
    if (!uc_.run(c, data_, first.regs.cs * 16u + first.regs.eip, why)) return "unicorn: " + why;
    return differences(first, uc_.snapshot(), uint16_t(kCompared & ~unknown), "ours", "unicorn");
  }

  void one(const Case& c) {
    uint16_t unknown;
    bool faulted;
    const uint64_t count = walk(c, UINT64_MAX, &unknown, &faulted);
    faults_ += faulted;
    instructions_ += count;
    std::string d = compare(c, count, unknown);
    if (d.empty()) return;
    ++found_;
    // The shortest run that differs, for the report.
    uint64_t k = 1;
    for (; k < count; ++k) {
      walk(c, k, &unknown, &faulted);
      if (std::string dk = compare(c, k, unknown); !dk.empty()) {
        d = dk;
        break;
      }
    }
    const Regs32& r = c.regs;
    printf("DIFFERENCE in case %lu (seed %lu) after %lu instruction(s): %s\n", cases_, o_.seed,
           static_cast<unsigned long>(k), d.c_str());
    printf("  code at %04X:%04X: %s\n  from", r.cs, unsigned(r.eip), hex(c.code, 0, c.code.size()).c_str());
    for (const RegField& f : kRegFields) printf(" %s %X", f.name, unsigned(get(r, f)));
    printf("\n");
    fflush(stdout);
  }

  Options o_;
  bool wide_;
  Rng rng_;
  std::vector<uint8_t> data_;
  Ours ours_;
  Unicorn uc_;
  unsigned long cases_ = 0, instructions_ = 0, faults_ = 0, found_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (!strncmp(argv[i], "--seconds=", 10)) o.seconds = atof(argv[i] + 10);
    else if (!strncmp(argv[i], "--cases=", 8)) o.cases = strtoul(argv[i] + 8, nullptr, 10);
    else if (!strncmp(argv[i], "--seed=", 7)) o.seed = strtoul(argv[i] + 7, nullptr, 10);
    else if (!strcmp(argv[i], "--cpu=386")) o.model = Model::i80386;
    else if (!strcmp(argv[i], "--cpu=286")) o.model = Model::i80286;
    else {
      fprintf(stderr, "usage: unicorn_diff [--cpu=286|386] [--seconds=S] [--cases=N] [--seed=N]\n");
      return 2;
    }
  }
  return Fuzz(o).run();
}
