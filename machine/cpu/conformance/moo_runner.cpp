/*
 * Replays MOO tests on a Machine and compares the outcome with the recorded one. run_file sets up
 * one bare machine and uses it for all tests of the file; run_test writes a test's RAM and
 * registers, runs to HLT and collects every difference in one text. load and save translate
 * between the file's Registers and the CPU's 16-bit or 32-bit frame, depending on the model.
 * visible ties them together: it says which bits of a register count on a model, and so what a
 * test must supply and what is compared.
 */
#include "machine/cpu/conformance/moo_runner.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/machine.h"

namespace machine::moo {

namespace {

// Where each register lives in the 16-bit frame.
uint16_t* field(Regs& x, Reg r) {
  switch (r) {
    case kEax: return &x.ax;
    case kEbx: return &x.bx;
    case kEcx: return &x.cx;
    case kEdx: return &x.dx;
    case kEsi: return &x.si;
    case kEdi: return &x.di;
    case kEbp: return &x.bp;
    case kEsp: return &x.sp;
    case kCs: return &x.cs;
    case kDs: return &x.ds;
    case kEs: return &x.es;
    case kSs: return &x.ss;
    case kEip: return &x.ip;
    case kEflags: return &x.flags;
    // No place in this frame: CR0, CR3, FS, GS and the debug registers. Callers test for null.
    default: return nullptr;
  }
}

// Where each register lives in the 32-bit state (a segment register in a
// 16-bit field).
struct Field32 {
  uint32_t* wide = nullptr;
  uint16_t* narrow = nullptr;
};
// Sets at most one of the two pointers; both stay null for CR3, DR6 and DR7, which load and save
// then pass over.
Field32 field32(Regs32& x, Reg r) {
  switch (r) {
    case kCr0: return {&x.cr0};
    case kEax: return {&x.eax};
    case kEbx: return {&x.ebx};
    case kEcx: return {&x.ecx};
    case kEdx: return {&x.edx};
    case kEsi: return {&x.esi};
    case kEdi: return {&x.edi};
    case kEbp: return {&x.ebp};
    case kEsp: return {&x.esp};
    case kEip: return {&x.eip};
    case kEflags: return {&x.eflags};
    case kCs: return {nullptr, &x.cs};
    case kDs: return {nullptr, &x.ds};
    case kEs: return {nullptr, &x.es};
    case kFs: return {nullptr, &x.fs};
    case kGs: return {nullptr, &x.gs};
    case kSs: return {nullptr, &x.ss};
    default: return {};
  }
}

void load(Cpu& cpu, Model model, const Registers& in) {
  if (traits(model).ops386) {
    Regs32 x;
    // A register that the test does not give loads as 0; run_test has already refused a test that
    // lacks a visible one.
    for (int i = 0; i < kRegCount; ++i) {
      Field32 f = field32(x, Reg(i));
      if (f.wide) *f.wide = in.value[i];
      if (f.narrow) *f.narrow = uint16_t(in.value[i]);
    }
    return cpu.set_regs32(x);
  }
  Regs x;
  for (int i = 0; i < kRegCount; ++i)
    if (uint16_t* f = field(x, Reg(i)); f && visible(model, Reg(i))) *f = uint16_t(in.value[i]);
  cpu.set_regs(x);
}

Registers save(const Cpu& cpu, Model model) {
  Registers out;
  if (traits(model).ops386) {
    Regs32 x = cpu.regs32();
    for (int i = 0; i < kRegCount; ++i) {
      Field32 f = field32(x, Reg(i));
      if (!f.wide && !f.narrow) continue;
      out.value[i] = f.wide ? *f.wide : *f.narrow;
      // Marks only registers that the frame holds, in Reg order as in a chunk read from a file.
      out.present |= 1u << i;
    }
    return out;
  }
  Regs x = cpu.regs();
  for (int i = 0; i < kRegCount; ++i)
    if (uint16_t* f = field(x, Reg(i)); f && visible(model, Reg(i))) {
      out.value[i] = *f;
      out.present |= 1u << i;
    }
  return out;
}

std::string hex(uint32_t v, int digits) {
  char buf[16];
  snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

}  // namespace

// The bits of a register that count on this model. 0 means the register is neither required in a
// test's initial state nor compared afterwards.
uint32_t visible(Model model, Reg r) {
  // The 386: every register it has in real mode; CR3 and the debug
  // registers are not built yet.
  if (traits(model).ops386) {
    switch (r) {
      case kCr3: case kDr6: case kDr7: return 0;
      case kCs: case kDs: case kEs: case kFs: case kGs: case kSs: return 0xFFFF;
      default: return 0xFFFFFFFF;
    }
  }
  // The 16-bit models: the low halves, no FS, GS, control or debug
  // registers; in real mode the 286 keeps IOPL and NT at zero.
  switch (r) {
    case kCr0: case kCr3: case kDr6: case kDr7: case kFs: case kGs: return 0;
    case kEflags: return 0x0FFF;
    default: return 0xFFFF;
  }
}

TestResult run_test(Machine& m, Model model, const Test& t, const std::optional<Registers>& file_mask) {
  Cpu& cpu = m.cpu();
  for (int i = 0; i < kRegCount; ++i)
    if (visible(model, Reg(i)) && !t.initial.regs.has(Reg(i)))
      return {false, std::string("initial ") + kRegNames[i] + " missing"};
  for (auto [address, v] : t.initial.ram) m.mem().write8(address, v);
  load(cpu, model, t.initial.regs);
  // A test is over at its HLT; the limit of 16 instructions stops one that runs astray.
  if (cpu.run(16) != Stop::Halted) return {false, "no HLT reached"};

  const Registers got = save(cpu, model);
  // The bits to compare: those visible on the model, less what the file's mask or the test's own
  // leaves undefined. A register absent from a mask keeps all its bits. Visible flags 0FFFh under
  // a file mask of F7FFh leave 07FFh.
  auto defined = [&](Reg r) {
    uint32_t bits = visible(model, r);
    if (file_mask) bits &= file_mask->get(r, ~0u);
    if (t.final.mask) bits &= t.final.mask->get(r, ~0u);
    return bits;
  };
  std::string diff;
  for (int i = 0; i < kRegCount; ++i) {
    const Reg r = Reg(i);
    const uint32_t bits = defined(r);
    if (!bits) continue;
    // A register missing from the final state is expected to keep its initial value.
    uint32_t a = got.value[i] & bits, b = t.final.regs.get(r, t.initial.regs.value[i]) & bits;
    const int digits = bits > 0xFFFF ? 8 : 4;
    if (a != b) diff += std::string(kRegNames[i]) + " " + hex(a, digits) + " want " + hex(b, digits) + "; ";
  }
  // The flags an exception pushed (a word, in real mode) hold the same
  // undefined bits.
  const uint32_t flags_bits = defined(kEflags);
  for (auto [address, v] : t.final.ram) {
    uint8_t a = m.mem().read8(address), b = v;
    if (t.exception) {
      // Unsigned, so an address below the flags wraps to a huge number and the one test `at < 2`
      // picks just the two bytes of the pushed word. With flags at 0FFEh, address 0FFFh gives 1
      // and is masked with bits 8 to 15.
      const uint32_t at = address - t.exception->flags_address;
      if (at < 2) {
        a &= uint8_t(flags_bits >> (8 * at));
        b &= uint8_t(flags_bits >> (8 * at));
      }
    }
    if (a != b) diff += "ram[" + hex(address, 5) + "] " + hex(a, 2) + " want " + hex(b, 2) + "; ";
  }
  return {diff.empty(), diff};
}

FileResult run_file(const File& f, Model model, size_t keep) {
  auto m = std::make_unique<Machine>(MachineConfig{.fpu = false});  // the chips were recorded alone
  m->mem().set_a20(model != Model::i8086);
  m->cpu().set_model(model);
  m->cpu().set_bare(true);
  // No BIOS or DOS: an exception goes where the test's own vector table says.
  std::memset(m->mem().data(), 0, Memory::kSize);
  FileResult result;
  for (const Test& t : f.tests) {
    TestResult r = run_test(*m, model, t, f.mask);
    if (r.passed) {
      ++result.passed;
      continue;
    }
    ++result.failed;
    // `keep` limits the messages, not the count: 8 failures with keep = 5 give failed = 8 and five
    // lines.
    if (result.failures.size() < keep)
      result.failures.push_back(std::to_string(t.index) + " " + t.name + ": " + r.detail);
  }
  return result;
}

}  // namespace machine::moo
