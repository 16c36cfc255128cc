// Differential fuzz: the same random instruction streams on our CPU (bare,
// through its public face) and on unicorn (QEMU's CPU as a library, an
// oracle for tests only), then registers, flags and memory compared. Ours
// runs each stream twice, each instruction from its bytes and in decoded
// blocks, which must agree to the bit; unicorn runs to the address where
// ours stopped (repeated string instructions count their repetitions).
//   unicorn_diff [--cpu=MODEL] [--mode=real|pm32|paging] [--seconds=S] [--cases=N] [--seed=N]
//
// Real mode on the 286 model (16-bit code) and on the 386 and later (the
// same with 66h and 67h forms, SIB, FS and GS); flat 32-bit protected mode
// on the 386 and later (--mode=pm32: CS with D=1 and DS ES SS FS GS with
// B=1, 4 GiB limits, the data segments based at 0, at CPL 0, in 2 MiB of RAM;
// --mode=paging: the same with the RAM mapped to itself by 4 KiB pages,
// the page tables' A and D bits compared with the rest of memory). The
// 486 and the Pentium add BSWAP, XADD, CMPXCHG, CMPXCHG8B and (Pentium)
// CMOVcc. Over what they and a modern CPU do alike; left out, and why:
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
//   - in real mode, 32-bit addressing for string instructions, XLAT and
//     LOOP (ECX, ESI, EDI would count and point far); an offset past FFFFh
//     faults on ours and not on unicorn, so the stream is cut there; in
//     protected mode an access outside the RAM stops unicorn (none is
//     mapped there), and the stream is cut at that instruction
//   - PUSH sreg and MOV r/m, sreg at 32 bits (the upper half is left
//     unwritten or undefined): always at 16 bits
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

#include "machine/cpu/conformance/model_option.h"
#include "machine/cpu/conformance/unicorn_streams.h"
#include "machine/cpu/cpu.h"
#include "machine/machine.h"
#include "machine/memory/memory.h"

using namespace machine;
using namespace machine::diff;

namespace {

constexpr uint16_t kCompared = kArith | TF | IF | DF;  // FLAGS bits both keep alike
constexpr int kMaxInsns = 24;
constexpr uint64_t kMaxSteps = 10000;  // unicorn's, each repetition one

enum class Mode { Real, Pm32, Paging };

// Real mode: the code at 8000:0100; every data segment's 64 KiB lies in
// [10000h, 40000h), filled at random; every interrupt vector leads to a
// HLT at F000:0000.
constexpr uint16_t kCodeSeg = 0x8000, kCodeOff = 0x0100;
constexpr uint32_t kRealLo = 0x10000, kRealHi = 0x40000;
constexpr uint16_t kDataSegs[] = {0x1000, 0x1234, 0x2000, 0x2FFF, 0x3000};
constexpr uint16_t kTrapSeg = 0xF000;

// Protected mode: 2 MiB of RAM, all of it compared, random above 1 MiB.
// The code segment is based at 10000h, above what 16-bit addresses (67h)
// reach, and below where small offsets point: the code at EIP 100h, a HLT
// that every exception's gate leads to at EIP F000h; the tables beside it.
constexpr uint32_t kPmRam = 2u << 20;
constexpr Window kPmWindow{1u << 20, 1u << 20};
constexpr uint32_t kPmCodeBase = 0x10000, kPmCode = 0x100, kPmTrap = 0xF000;
constexpr uint32_t kGdt = 0x11000, kIdt = 0x11100, kVars = 0x11F00, kPageDir = 0x12000, kPageTable = 0x13000;
constexpr uint32_t kSmallLo = 0x20000, kSmallSize = 0x20000;  // where small offsets point
constexpr uint16_t kCodeSel = 0x08, kDataSel = 0x10;
constexpr uint32_t kCr0Paging = 0x80000011;  // PG, ET, PE

struct Layout {
  bool pm = false, paging = false;
  uint32_t code = 0;       // the code's linear address
  uint32_t lo = 0, hi = 0;  // the memory compared
};
Layout layout(Mode m) {
  if (m == Mode::Real) return {false, false, kCodeSeg * 16u + kCodeOff, kRealLo, kRealHi};
  return {true, m == Mode::Paging, kPmCodeBase + kPmCode, 0, kPmRam};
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
  std::vector<uint8_t> data;  // [Layout::lo, Layout::hi)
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

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> 8 * i);
}

// What both sides start from in protected mode besides the random data,
// written into an image of the RAM: the GDT (code with D=1 at kPmCodeBase,
// flat data with B=1), the IDT (386 interrupt gates to the HLT), the selector the
// prologue loads into FS and GS, and for paging the tables and CR0.
void pm_fixture(std::vector<uint8_t>& ram, bool paging) {
  static constexpr uint8_t kGdtBytes[] = {0, 0, 0, 0, 0, 0, 0, 0,
                                          0xFF, 0xFF, 0, 0, 1, 0x9A, 0xCF, 0,   // code: D, G
                                          0xFF, 0xFF, 0, 0, 0, 0x92, 0xCF, 0};  // data: B, G
  std::memcpy(&ram[kGdt], kGdtBytes, sizeof kGdtBytes);
  for (uint32_t v = 0; v < 32; ++v) {
    uint8_t* g = &ram[kIdt + 8 * v];
    g[0] = uint8_t(kPmTrap), g[1] = uint8_t(kPmTrap >> 8), g[2] = kCodeSel, g[3] = 0;
    g[4] = 0, g[5] = 0x8E, g[6] = 0, g[7] = 0;
  }
  ram[kPmCodeBase + kPmTrap] = 0xF4;
  put32(&ram[kVars], kDataSel);
  put32(&ram[kVars + 4], kPageDir);
  put32(&ram[kVars + 8], kCr0Paging);
  if (!paging) return;
  put32(&ram[kPageDir], kPageTable | 7);  // present, writable, user
  for (uint32_t p = 0; p < kPmRam >> 12; ++p) put32(&ram[kPageTable + 4 * p], p << 12 | 7);
}

// The instructions before the random ones in protected mode: FS and GS
// loaded from memory (no register changes), then paging switched on with
// EAX put back.
std::vector<Insn> pm_prologue(bool paging) {
  auto at = [](std::initializer_list<uint8_t> op, uint32_t addr) {
    Insn in;
    in.bytes = op;
    for (int i = 0; i < 4; ++i) in.bytes.push_back(uint8_t(addr >> 8 * i));
    return in;
  };
  std::vector<Insn> p = {at({0x8E, 0x25}, kVars), at({0x8E, 0x2D}, kVars)};  // MOV FS/GS, [kVars]
  if (paging) {
    p.push_back(at({0x87, 0x05}, kVars + 4));  // XCHG [kVars+4], EAX: the directory
    p.push_back(Insn{{0x0F, 0x22, 0xD8}});     // MOV CR3, EAX
    p.push_back(at({0xA1}, kVars + 8));        // MOV EAX, [kVars+8]
    p.push_back(Insn{{0x0F, 0x22, 0xC0}});     // MOV CR0, EAX
    p.push_back(at({0x87, 0x05}, kVars + 4));  // XCHG [kVars+4], EAX: EAX back
  }
  return p;
}

class Ours {
 public:
  Ours(Model model, Layout l)
      : m_(std::make_unique<Machine>(MachineConfig{.extended_mb = 1, .xms = false, .ems = false,
                                                   .fpu = false, .cpu = model})),
        wide_(traits(model).ops386),
        l_(l) {
    std::memset(m_->mem().data(), 0, std::max<size_t>(Memory::kSize, l.pm ? kPmRam : 0));
    m_->mem().set_a20(true);
    for (int v = 0; v < 256; ++v) m_->mem().write16(uint32_t(4 * v), 0), m_->mem().write16(uint32_t(4 * v + 2), kTrapSeg);
    m_->mem().write8(kTrapSeg * 16u, 0xF4);
    cpu().set_model(model);
    cpu().set_bare(true);
  }
  Cpu& cpu() { return m_->cpu(); }
  Memory& mem() { return m_->mem(); }

  void load(const Case& c, const std::vector<uint8_t>& data) {
    std::memcpy(mem().data() + l_.lo, data.data(), data.size());
    if (!l_.pm) std::memset(mem().data() + l_.code, 0, 0x10000 - kCodeOff);
    std::memcpy(mem().data() + l_.code, c.code.data(), c.code.size());
    if (l_.pm) return enter(c.regs);
    if (wide_) return cpu().set_regs32(c.regs);
    const Regs32& r = c.regs;
    Regs x;
    x.ax = uint16_t(r.eax), x.bx = uint16_t(r.ebx), x.cx = uint16_t(r.ecx), x.dx = uint16_t(r.edx);
    x.si = uint16_t(r.esi), x.di = uint16_t(r.edi), x.bp = uint16_t(r.ebp), x.sp = uint16_t(r.esp);
    x.cs = r.cs, x.ds = r.ds, x.es = r.es, x.ss = r.ss;
    x.ip = uint16_t(r.eip), x.flags = uint16_t(r.eflags);
    cpu().set_regs(x);
  }
  // At the HLT every exception leads to, or shut down (a fault while
  // delivering a double fault); the stream's own HLT is never run.
  bool faulted() const {
    if (m_->cpu().halted()) return true;
    const Regs32 r = m_->cpu().regs32();
    if (l_.pm) return r.cs == kCodeSel && r.eip == kPmTrap;
    return r.cs == kTrapSeg && uint16_t(r.eip) == 0;
  }
  // Into s, whose memory is reused (2 MiB a snapshot in protected mode).
  void snapshot(Snapshot& s) {
    s.data.assign(mem().data() + l_.lo, mem().data() + l_.hi);
    if (wide_) {
      s.regs = cpu().regs32();
      return;
    }
    const Regs x = cpu().regs();
    s.regs = {x.ax, x.bx, x.cx, x.dx, x.si, x.di, x.bp, x.sp, x.ip, x.flags, x.cs, x.ds, x.es, x.ss, 0, 0, 0};
  }

 private:
  // Protected mode from real mode with paging off, the registers of the
  // case (FS and GS null until the prologue loads them).
  void enter(const Regs32& r) {
    cpu().leave_protected(Regs{});
    cpu().set_regs32(Regs32{});  // CR0 clear: paging off
    ProtectedSetup p;
    p.gdt_base = kGdt, p.gdt_limit = 3 * 8 - 1;
    p.idt_base = kIdt, p.idt_limit = 32 * 8 - 1;
    p.cs = kCodeSel, p.ds = p.es = p.ss = kDataSel;
    p.ip = uint16_t(r.eip), p.sp = r.esp, p.flags = uint16_t(r.eflags);
    cpu().enter_protected(p);
    cpu().set_gprs32(r);
  }

  std::unique_ptr<Machine> m_;
  bool wide_;
  Layout l_;
};

class Unicorn {
 public:
  explicit Unicorn(Layout l) : l_(l) { open(); }
  ~Unicorn() { uc_close(uc_); }

  // Runs the case up to the linear address `end` (where ours stopped: each
  // stream runs forward, so it comes there once, a repeated string
  // instruction aside); false, and why, when unicorn stops elsewhere. At an
  // access outside the RAM, `outside` is that instruction's EIP.
  bool run(const Case& c, const std::vector<uint8_t>& data, uint32_t end, std::string& why, uint32_t* outside) {
    // unicorn 2.0.1 crashes in a long run of removed translations (in
    // tb_set_jmp_target): a fresh engine now and then.
    if (++runs_ % kFreshEvery == 0) uc_close(uc_), open();
    uc_mem_write(uc_, l_.lo, data.data(), data.size());
    if (!l_.pm) {
      std::vector<uint8_t> code(0x10000 - kCodeOff, 0);
      std::memcpy(code.data(), c.code.data(), c.code.size());
      uc_mem_write(uc_, l_.code, code.data(), code.size());
    } else {
      uc_mem_write(uc_, l_.code, c.code.data(), c.code.size());
      system_state();
    }
    uc_ctl_remove_cache(uc_, l_.code, l_.code + 0x10000ull);
    const Regs32& r = c.regs;
    for (const RegField& f : kRegFields) {
      uint32_t v = get(r, f);
      uc_reg_write(uc_, f.uc, &v);
    }
    // unicorn starts at an EIP in protected mode and ends at a linear address.
    const uint32_t start = l_.pm ? r.eip : r.cs * 16u + r.eip;
    if (l_.pm && kPmCodeBase + start == end) return true;
    *outside = 0;
    if (!l_.pm && start == end) return true;
    uc_err e = uc_emu_start(uc_, start, end, 0, kMaxSteps);
    uint32_t cs = 0, ip = 0;
    uc_reg_read(uc_, UC_X86_REG_CS, &cs);
    uc_reg_read(uc_, UC_X86_REG_EIP, &ip);
    const uint32_t at = l_.pm ? kPmCodeBase + ip : cs * 16 + (ip & 0xFFFF);
    // There unicorn's EIP holds the linear address of the instruction.
    if (l_.pm && (e == UC_ERR_READ_UNMAPPED || e == UC_ERR_WRITE_UNMAPPED)) *outside = ip - kPmCodeBase;
    if (e != UC_ERR_OK) why = uc_strerror(e);
    else if (at != end) why = "it did not come to where ours stopped";
    return why.empty();
  }
  void snapshot(Snapshot& s) {
    for (const RegField& f : kRegFields) {
      uint32_t v = 0;
      uc_reg_read(uc_, f.uc, &v);
      set(s.regs, f, v);
    }
    s.data.resize(l_.hi - l_.lo);
    uc_mem_read(uc_, l_.lo, s.data.data(), s.data.size());
  }

 private:
  // Protected mode at CPL 0 with paging off and the case's tables.
  void system_state() {
    uc_x86_mmr gdt{0, kGdt, 3 * 8 - 1, 0}, idt{0, kIdt, 32 * 8 - 1, 0};
    uc_reg_write(uc_, UC_X86_REG_GDTR, &gdt);
    uc_reg_write(uc_, UC_X86_REG_IDTR, &idt);
    uint32_t cr0 = 0x11, cr3 = 0;
    uc_reg_write(uc_, UC_X86_REG_CR0, &cr0);
    uc_reg_write(uc_, UC_X86_REG_CR3, &cr3);
  }

  void open() {
    if (uc_open(UC_ARCH_X86, l_.pm ? UC_MODE_32 : UC_MODE_16, &uc_) != UC_ERR_OK) {
      fprintf(stderr, "unicorn_diff: unicorn cannot make an x86 engine\n");
      exit(2);
    }
    uc_mem_map(uc_, 0, l_.pm ? kPmRam : Memory::kSize, UC_PROT_ALL);
  }

  static constexpr unsigned long kFreshEvery = 2048;
  uc_engine* uc_ = nullptr;
  Layout l_;
  unsigned long runs_ = 0;
};

// What differs between two states, flags under the mask; empty: nothing.
std::string differences(const Snapshot& a, const Snapshot& b, uint16_t flag_mask, const char* an,
                        const char* bn, uint32_t lo) {
  std::string d;
  char buf[96];
  for (const RegField& f : kRegFields) {
    uint32_t va = get(a.regs, f), vb = get(b.regs, f);
    if (f.wide == &Regs32::eflags) va &= flag_mask, vb &= flag_mask;
    if (va != vb) snprintf(buf, sizeof buf, "%s %s %X %s %X; ", f.name, an, va, bn, vb), d += buf;
  }
  if (a.data != b.data)
    for (size_t i = 0; i < a.data.size(); ++i)
      if (a.data[i] != b.data[i]) {
        snprintf(buf, sizeof buf, "memory %05zX %s %02X %s %02X; ", lo + i, an, a.data[i], bn, b.data[i]);
        d += buf;
        break;
      }
  return d;
}

struct Options {
  double seconds = 3;
  unsigned long cases = 0;
  unsigned long seed = 1;
  Model model = Model::i80286;  // the 386 and later: 32-bit forms too
  Mode mode = Mode::Real;
};

class Fuzz {
 public:
  explicit Fuzz(const Options& o)
      : o_(o),
        wide_(traits(o.model).ops386),
        l_(layout(o.mode)),
        rng_(o.seed),
        data_(l_.hi - l_.lo),
        ours_(o.model, l_),
        uc_(l_) {}

  int run() {
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (o_.cases ? cases_ < o_.cases : elapsed() < o_.seconds) {
      if (cases_ % 256 == 0) fill();
      one(make_case());
      ++cases_;
    }
    static const char* kModes[] = {"real mode", "flat 32-bit protected mode", "flat 32-bit protected mode, paging on"};
    printf("unicorn_diff: %s, %s, %lu cases, %lu instructions compared (%lu streams cut at a fault, "
           "%lu at an access outside the RAM), %.1f s, seed %lu: %lu differences\n",
           model_name(o_.model), kModes[int(o_.mode)], cases_, instructions_, faults_, outside_, elapsed(),
           o_.seed, found_);
    return found_ ? 1 : 0;
  }

 private:
  // Random data; in protected mode only above 1 MiB, with the fixture below.
  void fill() {
    if (!l_.pm) {
      for (auto& b : data_) b = uint8_t(rng_());
      return;
    }
    std::fill(data_.begin(), data_.end(), 0);
    for (uint32_t i = kPmWindow.lo; i < kPmWindow.lo + kPmWindow.size; ++i) data_[i] = uint8_t(rng_());
    pm_fixture(data_, l_.paging);
  }

  Case make_case() {
    Case c;
    const bool i486 = traits(o_.model).ops486, p5 = traits(o_.model).ops586;
    Generator g(rng_, wide_, l_.pm, l_.pm ? kPmWindow : Window{}, i486, p5);
    if (l_.pm) c.insns = pm_prologue(l_.paging);
    const int first = int(c.insns.size());
    for (Insn& in : g.stream(1 + int(rng_() % kMaxInsns))) {
      if (in.branch) in.target += first;
      c.insns.push_back(std::move(in));
    }
    c.code = assemble(c.insns, c.offsets);
    Regs32& r = c.regs;
    for (uint32_t* f : {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp}) {
      *f = wide_ ? uint32_t(rng_()) : uint16_t(rng_());
      if (rng_() % 4 == 0) *f = uint32_t(rng_() % 16);  // small values: LOOP, shifts, ends of segments
      // In protected mode mostly addresses in the window or small offsets,
      // so that a base and a scaled index add up to an address in the RAM.
      if (l_.pm) {
        const uint64_t k = rng_();
        if (k % 8 < 3) *f = kPmWindow.lo + uint32_t(k >> 8) % kPmWindow.size;
        else if (k % 8 < 6) *f = kSmallLo + uint32_t(k >> 8) % kSmallSize;
      }
    }
    if (l_.pm) {
      r.esp = kPmWindow.lo + uint32_t(rng_() % kPmWindow.size);
      r.cs = kCodeSel;
      r.eip = kPmCode;
      r.ds = r.es = r.ss = kDataSel;  // FS and GS null until the prologue loads them
    } else {
      r.cs = kCodeSeg;
      r.eip = kCodeOff;
      for (uint16_t* f : {&r.ds, &r.es, &r.ss, &r.fs, &r.gs}) *f = kDataSegs[rng_() % std::size(kDataSegs)];
      if (!wide_) r.fs = r.gs = 0;
    }
    r.eflags = uint16_t(0x0002 | (rng_() & (kArith | DF | IF)));
    return c;
  }

  // Steps our CPU through the case, at most `limit` instructions and not
  // past the instruction at code offset `stop`: how many ran before a
  // fault, the HLT or the stop, and the flags undefined then.
  uint64_t walk(const Case& c, uint64_t limit, uint16_t* unknown, bool* faulted, uint32_t stop = UINT32_MAX) {
    ours_.cpu().set_decoded(false);
    ours_.load(c, data_);
    *unknown = 0;
    *faulted = false;
    uint64_t done = 0;
    const uint32_t first = l_.pm ? kPmCode : kCodeOff;
    auto offset = [&] { return (ours_.cpu().regs32().eip - first) & (l_.pm ? ~0u : 0xFFFFu); };
    while (done < limit) {
      const uint32_t ip = offset();
      size_t i = 0;
      while (i < c.insns.size() && c.offsets[i] != ip) ++i;
      if (i == c.insns.size()) break;  // at the HLT
      for (int k = 0; k < c.insns[i].count && done < limit; ++k) {
        if (offset() == stop) return done;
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
  std::string compare(const Case& c, uint64_t count, uint16_t unknown, uint32_t* outside) {
    std::string d;
    *outside = 0;
    for (bool decoded : {false, true}) {
      ours_.cpu().set_decoded(decoded);
      ours_.load(c, data_);
      if (count) ours_.cpu().run(count);
      ours_.snapshot(decoded ? other_ : exact_);
      if (decoded && !(d = differences(exact_, other_, 0xFFFF, "exact", "decoded", l_.lo)).empty()) return d;
    }
    std::string why;
    const Regs32& r = exact_.regs;
    const uint32_t end = l_.pm ? kPmCodeBase + r.eip : r.cs * 16u + r.eip;
    if (!uc_.run(c, data_, end, why, outside)) return "unicorn: " + why;
    uc_.snapshot(other_);
    return differences(exact_, other_, uint16_t(kCompared & ~unknown), "ours", "unicorn", l_.lo);
  }

  // Ours at most `limit` instructions, then unicorn, compared: what differs.
  // A stream unicorn cannot follow outside the RAM is cut before that
  // instruction.
  std::string run_case(const Case& c, uint64_t limit, uint64_t* count) {
    uint16_t unknown;
    bool faulted;
    uint32_t outside = 0;
    *count = walk(c, std::min(limit, kMaxSteps), &unknown, &faulted);
    // A stream runs forward once; a repeated string instruction counts once.
    if (*count == kMaxSteps) return "ours ran " + std::to_string(kMaxSteps) + " instructions and did not end";
    std::string d = compare(c, *count, unknown, &outside);
    if (outside) {
      *count = walk(c, limit, &unknown, &faulted, outside - kPmCode);
      d = compare(c, *count, unknown, &outside);
      cut_ = true;
    }
    faulted_ = faulted;
    return d;
  }

  void one(const Case& c) {
    uint64_t count;
    cut_ = false;
    std::string d = run_case(c, UINT64_MAX, &count);
    faults_ += faulted_ && !cut_;
    outside_ += cut_;
    instructions_ += count;
    if (d.empty()) return;
    ++found_;
    // The shortest run that differs, for the report.
    uint64_t k = count == kMaxSteps ? count : 1, n;
    for (; k < count; ++k)
      if (std::string dk = run_case(c, k, &n); !dk.empty()) {
        d = dk;
        break;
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
  Layout l_;
  Rng rng_;
  std::vector<uint8_t> data_;
  Ours ours_;
  Unicorn uc_;
  Snapshot exact_, other_;  // ours on its exact path; its decoded path or unicorn
  bool cut_ = false, faulted_ = false;
  unsigned long cases_ = 0, instructions_ = 0, faults_ = 0, outside_ = 0, found_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.starts_with("--seconds=")) o.seconds = atof(argv[i] + 10);
    else if (a.starts_with("--cases=")) o.cases = strtoul(argv[i] + 8, nullptr, 10);
    else if (a.starts_with("--seed=")) o.seed = strtoul(argv[i] + 7, nullptr, 10);
    else if (a.starts_with("--cpu=") && model_named(a.substr(6)) && *model_named(a.substr(6)) != Model::i8086)
      o.model = *model_named(a.substr(6));
    else if (a == "--mode=real") o.mode = Mode::Real;
    else if (a == "--mode=pm32") o.mode = Mode::Pm32;
    else if (a == "--mode=paging") o.mode = Mode::Paging;
    else {
      fprintf(stderr,
              "usage: unicorn_diff [--cpu=286|386|486|pentium] [--mode=real|pm32|paging] [--seconds=S] "
              "[--cases=N] [--seed=N]\n");
      return 2;
    }
  }
  if (o.mode != Mode::Real && !traits(o.model).ops386) {
    fprintf(stderr, "unicorn_diff: 32-bit protected mode needs the 386 or a later model\n");
    return 2;
  }
  return Fuzz(o).run();
}
