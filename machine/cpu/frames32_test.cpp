// The system frames of 32-bit code: task switches between 386 TSSs (the
// outgoing task's EIP, ESP and EFLAGS go into its TSS whole and come back
// from it, the incoming task's EFLAGS load their high word as the model
// allows), and a far call's frame meeting an absent page.
#include <gtest/gtest.h>

#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint32_t kGdt = 0x10000, kIdt = 0x14000, kTssA = 0x11000, kTssB = 0x11100;
constexpr uint32_t kCodeA = 0x123400, kCodeB = 0x234500;  // EIPs past 64 KiB
constexpr uint32_t kStackA = 0x18FFF0, kStackB = 0x28FFF0;
constexpr uint32_t kAc = 1u << 18;

// In a 386 TSS: EIP, EFLAGS, EBX, ESP, FS.
enum TssField : uint32_t { kEip = 0x20, kEflags = 0x24, kEbx = 0x34, kEsp = 0x38, kFs = 0x58, kCs = 0x4C };

// Flat 32-bit protected mode at CPL 0: what the fixtures share.
class Flat32 {
 protected:
  explicit Flat32(Model model) {
    cpu.set_model(model);
    m.mem().set_a20(true);
  }
  void enter(uint16_t gdt_limit, uint32_t eip, uint32_t esp) {
    ProtectedSetup p;
    p.gdt_base = kGdt, p.gdt_limit = gdt_limit;
    p.idt_base = kIdt, p.idt_limit = 0x7FF;
    p.cs = 0x08, p.ds = p.es = p.ss = 0x10;
    p.ip = eip, p.sp = esp;
    cpu.enter_protected(p);
  }
  void descriptor(uint16_t sel, uint32_t base, uint32_t limit, uint8_t rights, uint8_t flags) {
    const uint8_t b[8] = {uint8_t(limit),      uint8_t(limit >> 8), uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16),
                          rights, uint8_t(flags << 4 | (limit >> 16 & 0xF)), uint8_t(base >> 24)};
    for (int i = 0; i < 8; ++i) m.mem().write8(kGdt + sel + i, b[i]);
  }
  void put(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) m.mem().write8(at + uint32_t(i), bytes[i]);
  }
  void dword(uint32_t at, uint32_t v) {
    m.mem().write16(at, uint16_t(v));
    m.mem().write16(at + 2, uint16_t(v >> 16));
  }
  uint32_t dword(uint32_t at) { return m.mem().read16(at) | uint32_t(m.mem().read16(at + 2)) << 16; }

  Machine m;
  Cpu& cpu = m.cpu();
};

class TaskSwitchTest : public Flat32, public ::testing::TestWithParam<Model> {
 protected:
  TaskSwitchTest() : Flat32(GetParam()) {
    descriptor(0x08, 0, 0xFFFFF, 0x9A, 0xC);  // flat 32-bit code
    descriptor(0x10, 0, 0xFFFFF, 0x92, 0xC);  // flat data, a 32-bit stack
    descriptor(0x18, kTssA, 0x67, 0x89, 0);   // task A (this one)
    descriptor(0x20, kTssB, 0x67, 0x89, 0);   // task B
    // Task B: EBX and ESP of its own, AC in its EFLAGS, FS flat; it puts FS
    // into BX, loads FS null and jumps back to A.
    const std::pair<uint32_t, uint32_t> b[] = {{kEip, kCodeB}, {kEflags, 0x0002 | kAc}, {kEbx, 0xB0B0B0B0},
                                               {kEsp, kStackB}, {kCs, 0x08}, {0x48, 0x10}, {0x50, 0x10},
                                               {0x54, 0x10}, {kFs, 0x10}};
    for (auto [at, v] : b) dword(kTssB + at, v);
    // A: LTR 18h, EBX, JMP 20h:0, then HLT when B comes back.
    put(kCodeA, {0xB8, 0x18, 0, 0, 0, 0x0F, 0x00, 0xD8, 0xBB, 0xEF, 0xBE, 0xAD, 0xDE,
                 0xEA, 0, 0, 0, 0, 0x20, 0x00, 0xF4});
    put(kCodeB, {0x66, 0x8C, 0xE3, 0x31, 0xC0, 0x8E, 0xE0, 0xEA, 0, 0, 0, 0, 0x18, 0x00});
    enter(0x27, kCodeA, kStackA);
  }
};

TEST_P(TaskSwitchTest, SavesAndRestoresEipEspAndEflagsWhole) {
  ASSERT_EQ(cpu.run(1000), Stop::Halted);
  const Regs32 r = cpu.regs32();
  EXPECT_EQ(r.eip, kCodeA + 21);  // behind the HLT, back in task A
  EXPECT_EQ(r.ebx, 0xDEADBEEFu);
  EXPECT_EQ(r.esp, kStackA);
  EXPECT_EQ(r.eflags & kAc, 0u);
  // A as it left: behind its JMP, its registers whole.
  EXPECT_EQ(dword(kTssA + kEip), kCodeA + 20);
  EXPECT_EQ(dword(kTssA + kEsp), kStackA);
  EXPECT_EQ(dword(kTssA + kEbx), 0xDEADBEEFu);
  // B as it left: its own EIP and ESP, FS as its TSS gave it (in BX) and as
  // it left it, and AC where the model has it.
  EXPECT_EQ(dword(kTssB + kEip), kCodeB + 14);
  EXPECT_EQ(dword(kTssB + kEsp), kStackB);
  EXPECT_EQ(dword(kTssB + kEbx), 0xB0B00010u);
  EXPECT_EQ(dword(kTssB + kFs), 0u);
  EXPECT_EQ(dword(kTssB + kEflags) & kAc, GetParam() == Model::i80386 ? 0 : kAc);
}

INSTANTIATE_TEST_SUITE_P(Models, TaskSwitchTest, ::testing::Values(Model::i80386, Model::i80486));

// Ring 3's far call pushes CS onto an absent page (paging: 0-4 MiB identity,
// but the page below its ESP); the #PF reaches ring 0 on the TSS's stack
// with CR2 the first byte of the frame, as the processor reports it.
class FarFrameTest : public Flat32, public ::testing::Test {
 protected:
  FarFrameTest() : Flat32(Model::i80386) {}
};

TEST_F(FarFrameTest, APageFaultInAFarCallsFrameHasItsFirstByteInCr2) {
  constexpr uint32_t kDir = 0x30000, kTable = 0x31000, kCode = 0x120000, kTss = 0x12000, kStack3 = 0x201000;
  descriptor(0x08, 0, 0xFFFFF, 0x9A, 0xC);
  descriptor(0x10, 0, 0xFFFFF, 0x92, 0xC);
  descriptor(0x18, 0, 0xFFFFF, 0xFA, 0xC);  // ring 3's code and stack
  descriptor(0x20, 0, 0xFFFFF, 0xF2, 0xC);
  descriptor(0x28, kTss, 0x67, 0x89, 0);
  dword(kTss + 4, 0x180000);  // ESP0, SS0
  dword(kTss + 8, 0x10);
  dword(kDir, kTable | 7);
  for (uint32_t i = 0; i < 1024; ++i) dword(kTable + 4 * i, (kStack3 >> 12) - 1 == i ? 0 : i << 12 | 7);
  const uint8_t pf_gate[8] = {0x00, 0x03, 0x08, 0, 0, 0x8E, 0x12, 0x00};  // to 08h:120300h
  for (int i = 0; i < 8; ++i) m.mem().write8(kIdt + 14 * 8 + i, pf_gate[i]);
  put(kCode, {0xB8, 0x28, 0, 0, 0, 0x0F, 0x00, 0xD8,        // LTR 28h
              0xB8, 0x00, 0x00, 0x03, 0x00, 0x0F, 0x22, 0xD8,  // CR3 30000h
              0x0F, 0x20, 0xC0, 0x0D, 0, 0, 0, 0x80, 0x0F, 0x22, 0xC0,  // PG on
              0x6A, 0x23, 0x68, 0x00, 0x10, 0x20, 0x00,        // SS:ESP 23h:201000h
              0x6A, 0x1B, 0x68, 0x00, 0x01, 0x12, 0x00, 0xCB});  // RETF to 1Bh:120100h
  put(kCode + 0x100, {0x9A, 0x00, 0x02, 0x12, 0x00, 0x1B, 0x00});  // CALL 1Bh:120200h
  put(kCode + 0x300, {0x0F, 0x20, 0xD0, 0x5B, 0xF4});  // MOV EAX, CR2; POP EBX (the error code); HLT
  enter(0x2F, kCode, 0x100000);
  ASSERT_EQ(cpu.run(1000), Stop::Halted);
  const Regs32 r = cpu.regs32();
  EXPECT_EQ(r.eax, kStack3 - 4);
  EXPECT_EQ(r.ebx, 6u);  // a write from ring 3 to an absent page
  EXPECT_EQ(r.eip, kCode + 0x305);
}

}  // namespace
}  // namespace machine
