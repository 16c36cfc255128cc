// The 386's 32-bit code segments: EIP, operands and addresses from CS.D
// (66h and 67h turning them back to 16 bits), the stack by SS.B, near and
// far transfers with 32-bit offsets and frames, and faults that put EIP and
// ESP back whole.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint32_t kGdt = 0x10000, kIdt = 0x11000;
constexpr uint32_t kCode = 0x120000;      // EIP of the code, past 64 KiB
constexpr uint32_t kStackTop = 0x200000;  // ESP, past 64 KiB
constexpr uint32_t kNotes = 0x1000;       // where the fault handler notes vector, error, EIP
constexpr uint32_t kHandler = 0x121000;
constexpr uint32_t kTss = 0x12000;

// 08h flat 32-bit code, 10h flat 32-bit data and stack, 18h 16-bit code at
// kCode (4 KiB), 20h a 16-bit stack at 30000h, 28h 32-bit code at kCode (4 KiB),
// 30h and 38h flat code and data of ring 3, 40h a 386 TSS whose ring-0 stack
// is 10h:kStackTop.
class Code32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu.set_model(Model::i80386);
    m.mem().set_a20(true);
    descriptor(0x08, 0, 0xFFFFF, 0x9A, 0xC);
    descriptor(0x10, 0, 0xFFFFF, 0x92, 0xC);
    descriptor(0x18, kCode, 0xFFF, 0x9A, 0);
    descriptor(0x20, 0x30000, 0xFFFF, 0x92, 0);
    descriptor(0x28, kCode, 0xFFF, 0x9A, 0x4);
    descriptor(0x30, 0, 0xFFFFF, 0xFA, 0xC);
    descriptor(0x38, 0, 0xFFFFF, 0xF2, 0xC);
    descriptor(0x40, kTss, 0x67, 0x89, 0);
    put(kTss + 4, {uint8_t(kStackTop), uint8_t(kStackTop >> 8), uint8_t(kStackTop >> 16), 0, 0x10, 0});
    // #UD, #GP and #SS through 32-bit interrupt gates: the vector, the error
    // code (none for #UD) and EIP go to kNotes, then HLT.
    for (uint8_t v : {6, 12, 13}) {
      const uint32_t at = kHandler + v * 16;
      gate(v, at);
      std::vector<uint8_t> stub = {0xC7, 0x05, 0, 0x10, 0, 0, v, 0, 0, 0};  // mov dword [1000h], v
      if (v != 6) stub.insert(stub.end(), {0x8F, 0x05, 0x04, 0x10, 0, 0});    // pop dword [1004h]
      stub.insert(stub.end(), {0x8F, 0x05, 0x08, 0x10, 0, 0, 0xF4});          // pop dword [1008h]; hlt
      put(at, stub);
    }
    ProtectedSetup p;
    p.gdt_base = kGdt, p.gdt_limit = 0x47;
    p.idt_base = kIdt, p.idt_limit = 0x7FF;
    p.cs = 0x08, p.ds = p.es = p.ss = 0x10;
    p.ip = kCode, p.sp = kStackTop;
    cpu.enter_protected(p);
  }
  void descriptor(uint16_t sel, uint32_t base, uint32_t limit, uint8_t rights, uint8_t flags) {
    const uint8_t b[8] = {uint8_t(limit),      uint8_t(limit >> 8), uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16),
                          rights, uint8_t(flags << 4 | (limit >> 16 & 0xF)), uint8_t(base >> 24)};
    for (int i = 0; i < 8; ++i) m.mem().write8(kGdt + sel + i, b[i]);
  }
  void gate(uint8_t vector, uint32_t offset) {
    const uint8_t b[8] = {uint8_t(offset), uint8_t(offset >> 8), 0x08, 0, 0, 0x8E, uint8_t(offset >> 16), uint8_t(offset >> 24)};
    for (int i = 0; i < 8; ++i) m.mem().write8(kIdt + vector * 8 + i, b[i]);
  }
  void put(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) m.mem().write8(at + uint32_t(i), bytes[i]);
  }
  uint32_t dword(uint32_t at) { return m.mem().read16(at) | uint32_t(m.mem().read16(at + 2)) << 16; }
  Regs32 run(const std::vector<uint8_t>& code) {
    put(kCode, code);
    EXPECT_EQ(cpu.run(300000), Stop::Halted);
    return cpu.regs32();
  }

  Machine m;
  Cpu& cpu = m.cpu();
};

TEST_F(Code32Test, CallsReturnsAndTheStackGoByEipAndEsp) {
  const Regs32 r = run({
      0xB8, 0x78, 0x56, 0x34, 0x12,  // mov eax, 12345678h
      0x50,                          // push eax
      0xE8, 0x0A, 0, 0, 0,           // call +10 (to 15h)
      0x89, 0xC3,                    // mov ebx, eax
      0x8B, 0x14, 0x24,              // mov edx, [esp]
      0xF4,                          // hlt
      0x90, 0x90, 0x90, 0x90,
      0x8B, 0x0C, 0x24,  // 15h: mov ecx, [esp] (the return address)
      0x40, 0xC3,        // inc eax; ret
  });
  EXPECT_EQ(r.eip, kCode + 0x11);
  EXPECT_EQ(r.ecx, kCode + 0x0B);
  EXPECT_EQ(r.ebx, 0x12345679u);
  EXPECT_EQ(r.edx, 0x12345678u);
  EXPECT_EQ(r.esp, kStackTop - 4);
}

struct Case {
  const char* what;
  std::vector<uint8_t> code;
  uint32_t Regs32::*reg;
  uint32_t value;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
const Case kCases[] = {
    {"66h: a 16-bit operand", {0xB8, 0, 0, 0xAA, 0xAA, 0x66, 0xB8, 0x34, 0x12, 0xF4}, &Regs32::eax, 0xAAAA1234},
    {"67h: a 16-bit address (BX, not EBX)",
     {0xC7, 0x05, 0x02, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0xBB, 0x02, 0, 0x01, 0, 0x67, 0x8B, 0x07, 0xF4},
     &Regs32::eax, 0x55667788},
    {"LOOP counts ECX", {0xB9, 0, 0, 0x01, 0, 0xE2, 0xFE, 0xF4}, &Regs32::ecx, 0},
    {"a 16-bit LODSW at SI FFFFh inside a segment's limit",
     {0xC6, 0x05, 0xFF, 0xFF, 0, 0, 0x34, 0xBE, 0xFF, 0xFF, 0, 0, 0x67, 0x66, 0xAD, 0xF4}, &Regs32::eax, 0x34},
    {"IN EAX, DX from a port with no device", {0x66, 0xBA, 0x00, 0x03, 0xED, 0xF4}, &Regs32::eax, 0xFFFFFFFF},
    {"a 16-bit stack: SP wraps, ESP's high word stays",
     {0x66, 0xB8, 0x20, 0, 0x8E, 0xD0, 0xBC, 0, 0, 0x01, 0, 0x66, 0x50, 0xF4}, &Regs32::esp, 0x1FFFE},
    {"ENTER 8,1 on a 32-bit stack: EBP", {0xC8, 0x08, 0, 0x01, 0x89, 0xE8, 0x89, 0xE1, 0xC9, 0xF4}, &Regs32::eax,
     kStackTop - 4},
    {"ENTER 8,1: ESP below the frame", {0xC8, 0x08, 0, 0x01, 0x89, 0xE8, 0x89, 0xE1, 0xC9, 0xF4}, &Regs32::ecx,
     kStackTop - 16},
    {"LEAVE: ESP back", {0xC8, 0x08, 0, 0x01, 0xC9, 0xF4}, &Regs32::esp, kStackTop},
    {"a far call to 16-bit code and RETF with 66h back",
     {0x9A, 0x00, 0x01, 0, 0, 0x18, 0, 0xF4, 0, 0, 0, 0, 0, 0, 0, 0}, &Regs32::eip, kCode + 8},
    {"JMP rel32 forwards and backwards", {0xE9, 0x03, 0, 0, 0, 0xF4, 0x40, 0xF4, 0xE9, 0xF9, 0xFF, 0xFF, 0xFF},
     &Regs32::eip, kCode + 8},
};

class Code32Case : public Code32Test, public ::testing::WithParamInterface<Case> {};

TEST_P(Code32Case, Runs) {
  const Case& c = GetParam();
  put(kCode + 0x100, {0xB8, 0x34, 0x12, 0x66, 0xCB});  // 16-bit code at 18h:100h: mov ax, 1234h; retfd
  const Regs32 r = run(c.code);
  EXPECT_EQ(dword(kNotes), 0u) << c.what << ": a fault";
  EXPECT_EQ(r.*c.reg, c.value) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Forms, Code32Case, ::testing::ValuesIn(kCases));

struct FaultCase {
  const char* what;
  std::vector<uint8_t> code;
  uint32_t vector, error, eip;
  uint32_t esp;  // when the fault was raised
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }
const FaultCase kFaults[] = {
    {"a far jump beyond the 16-bit segment's limit", {0xEA, 0, 0x20, 0, 0, 0x18, 0}, 13, 0, kCode, kStackTop},
    {"a near return beyond it, in 16-bit code on a 32-bit stack",
     {0x9A, 0x00, 0x02, 0, 0, 0x18, 0}, 13, 0, 0x203, kStackTop - 10},
    {"a near jump beyond a 32-bit segment's limit",
     {0xEA, 0x07, 0, 0, 0, 0x28, 0, 0xE9, 0x00, 0x20, 0, 0}, 13, 0, 7, kStackTop},
};

class Code32Fault : public Code32Test, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Code32Fault, PointsAtTheInstructionWithEspAsItFoundIt) {
  const FaultCase& c = GetParam();
  put(kCode + 0x200, {0x68, 0x00, 0x20, 0xC3});  // 18h:200h: push 2000h; ret
  const Regs32 r = run(c.code);
  EXPECT_EQ(dword(kNotes), c.vector) << c.what;
  EXPECT_EQ(dword(kNotes + 4), c.error) << c.what;
  EXPECT_EQ(dword(kNotes + 8), c.eip) << c.what;
  EXPECT_EQ(r.esp, c.esp - 8) << c.what;  // the handler left EFLAGS and CS of its frame
}
INSTANTIATE_TEST_SUITE_P(Faults, Code32Fault, ::testing::ValuesIn(kFaults));

TEST_F(Code32Test, DebugRegistersFaultOutsideRingZero) {
  constexpr uint32_t kRing3 = kCode + 0x1E;
  run({0x66, 0xB8, 0x40, 0, 0x0F, 0x00, 0xD8,  // mov ax, 40h; ltr ax
       0x6A, 0x3B, 0x68, 0, 0, 0x1F, 0,         // push 3Bh; push 1F0000h (ring 3's SS:ESP)
       0x6A, 0x02, 0x6A, 0x33,                  // push 2 (EFLAGS); push 33h
       0x68, uint8_t(kRing3), uint8_t(kRing3 >> 8), uint8_t(kRing3 >> 16), 0,  // push kRing3
       0x6A, 0x3B, 0x1F, 0xCF,                  // push 3Bh; pop ds; iretd
       0x90, 0x90, 0x90,
       0x0F, 0x21, 0xC0, 0xF4});                // kRing3: mov eax, dr0
  EXPECT_EQ(dword(kNotes), 13u);
  EXPECT_EQ(dword(kNotes + 4), 0u);
  EXPECT_EQ(dword(kNotes + 8), kRing3);
}

// MOV to and from DR0-DR7 (here in real mode, at CPL 0): DR6 reads its
// reserved bits as 1 and bit 12 as 0, DR7 its as 0 but bit 10, which the 486
// reads as 1; DR4 is DR6.
TEST(DebugRegisters, ReadBackTheirReservedBitsAsTheModelDoes) {
  for (Model model : {Model::i80386, Model::i80486}) {
    Machine m;
    Cpu& cpu = m.cpu();
    cpu.set_model(model);
    const uint8_t code[] = {0x66, 0xB8, 0xFF, 0xFF, 0xFF, 0xFF,  // mov eax, -1
                            0x0F, 0x23, 0xF8, 0x0F, 0x21, 0xFB,  // mov dr7, eax; mov ebx, dr7
                            0x0F, 0x23, 0xF0, 0x0F, 0x21, 0xE1,  // mov dr6, eax; mov ecx, dr4
                            0x0F, 0x23, 0xC8, 0x0F, 0x21, 0xCA,  // mov dr1, eax; mov edx, dr1
                            0xF4};
    m.mem().write(0x2000, 0x100, code, sizeof code);
    Regs r;
    r.cs = r.ds = r.es = r.ss = 0x2000, r.ip = 0x100, r.sp = 0xFFFE;
    cpu.set_regs(r);
    ASSERT_EQ(cpu.run(100), Stop::Halted);
    const Regs32 x = cpu.regs32();
    EXPECT_EQ(x.ebx, model == Model::i80386 ? 0xFFFF23FFu : 0xFFFF27FFu) << model_name(model);
    EXPECT_EQ(x.ecx, 0xFFFFEFFFu);
    EXPECT_EQ(x.edx, 0xFFFFFFFFu);
  }
}

}  // namespace
}  // namespace machine
