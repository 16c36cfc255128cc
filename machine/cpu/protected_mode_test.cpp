// The 286 in protected mode, entered by LMSW: descriptor tables in memory,
// segment loads and accesses that fault with their error codes, gates.
#include <gtest/gtest.h>

#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint32_t kGdt = 0x10000, kIdt = 0x11000, kCode = 0x20000, kData = 0x100000;
constexpr uint32_t kTss = 0x12000, kRing3Stack = 0x40000;
constexpr uint16_t kCaseIp = 0x122;  // where a case's instructions begin

// At ring 0 through the call gate: notes SS, SP, the caller's SP and SS and
// CS at 20h-28h of the data segment, returns the parameter in AX.
const std::vector<uint8_t> kGateEntry = {
    0x89, 0xE5,                    // mov bp, sp
    0x1E, 0xBB, 0x10, 0x00, 0x8E, 0xDB,  // push ds; mov bx, 10h; mov ds, bx
    0x8C, 0xD3, 0x89, 0x1E, 0x20, 0x00,  // mov bx, ss; mov [20h], bx
    0x89, 0x26, 0x22, 0x00,              // mov [22h], sp
    0x8B, 0x5E, 0x06, 0x89, 0x1E, 0x24, 0x00,  // mov bx, [bp+6]; mov [24h], bx
    0x8B, 0x5E, 0x08, 0x89, 0x1E, 0x26, 0x00,  // mov bx, [bp+8]; mov [26h], bx
    0x8C, 0xCB, 0x89, 0x1E, 0x28, 0x00,        // mov bx, cs; mov [28h], bx
    0x8B, 0x46, 0x04, 0x1F, 0xCA, 0x02, 0x00,  // mov ax, [bp+4]; pop ds; retf 2
};
// From ring 0 to ring 3 and back again: LTR 48h, RETF to 3Bh:ring3 on the
// stack 43h:F000h; there it notes DS (nulled) and CS at ES:0 and 2 (ES
// 43h), calls the gate with a parameter (the result and SP at 4 and 6),
// takes INT 30h through a gate of DPL 3 (AX and SS at 8 and 10).
const std::vector<uint8_t> kToRing3 = {
    0xB8, 0x48, 0x00, 0x0F, 0x00, 0xD8, 0x6A, 0x43, 0x68, 0x00, 0xF0, 0x6A, 0x3B, 0x68, 0x33, 0x01,
    0xCB, 0x8C, 0xD8, 0xBB, 0x43, 0x00, 0x8E, 0xC3, 0x26, 0xA3, 0x00, 0x00, 0x8C, 0xC8, 0x26, 0xA3,
    0x02, 0x00, 0x68, 0x34, 0x12, 0x9A, 0x00, 0x00, 0x53, 0x00, 0x26, 0xA3, 0x04, 0x00, 0x26, 0x89,
    0x26, 0x06, 0x00, 0xCD, 0x30, 0x26, 0xA3, 0x08, 0x00, 0x8C, 0xD0, 0x26, 0xA3, 0x0A, 0x00};
constexpr uint16_t kRing3CaseIp = kCaseIp + 63;
// Task B notes AX and FLAGS at 30h and 32h of the data segment, counts its
// runs at 3Ah and returns to the task that called it; run again, it starts over.
const std::vector<uint8_t> kTaskB = {
    0xA3, 0x30, 0x00,                    // mov [30h], ax
    0x9C, 0x58, 0xA3, 0x32, 0x00,        // pushf; pop ax; mov [32h], ax
    0xFF, 0x06, 0x3A, 0x00,              // inc word [3Ah]
    0xCF, 0xEB, 0xF1};                   // iret; jmp 1400h

class ProtectedModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu.set_model(Model::i80286);
    Memory& mem = m.mem();
    mem.set_a20(true);
    descriptor(0x08, kCode, 0xFFFF, 0x9A);
    descriptor(0x10, kData, 0x0FFF, 0x92);
    descriptor(0x18, 0x30000, 0xFFFF, 0x92);
    descriptor(0x20, kData, 0xFFFF, 0x90);  // read-only
    descriptor(0x28, kData, 0xFFFF, 0x12);  // not present
    descriptor(0x30, kCode, 0xFFFF, 0x98);  // execute-only
    descriptor(0x38, kCode, 0xFFFF, 0xFA);  // ring 3's code and stack
    descriptor(0x40, kRing3Stack, 0xFFFF, 0xF2);
    descriptor(0x48, kTss, 0x2B, 0x81);        // a 286 TSS: ring 0's stack 18h:7000h
    mem.write16(kTss + 2, 0x7000);
    mem.write16(kTss + 4, 0x18);
    descriptor(0x50, 0x010008, 0x1300, 0xE4);  // a call gate for ring 3 to 08h:1300h, one parameter
    put(0x1300, kGateEntry);
    descriptor(0x58, kTss + 0x100, 0x2B, 0x81);  // task B: 08h:1400h, AX 1111h, SS:SP 18h:6000h, DS ES 10h
    const uint16_t task_b[] = {0x1400, 0x0002, 0x1111, 0, 0, 0, 0x6000, 0, 0, 0, 0x10, 0x08, 0x18, 0x10, 0};
    for (int i = 0; i < 15; ++i) mem.write16(kTss + 0x100 + 0x0E + 2 * i, task_b[i]);
    put(0x1400, kTaskB);
    const uint8_t task_gate[8] = {0, 0, 0x58, 0, 0, 0x85, 0, 0};
    for (int i = 0; i < 8; ++i) mem.write8(kIdt + 0x31 * 8 + i, task_gate[i]);
    // Faults 6, 10-13 note their vector and the two words above it in the
    // data segment at 0, 2 and 4, then halt; INT 30h returns AA55h in AX.
    for (uint8_t v : {6, 10, 11, 12, 13}) {
      gate(v, uint16_t(0x1080 + v * 4));
      put(0x1080 + v * 4, {0x6A, v, 0xEB, uint8_t(0x1100 - (0x1080 + v * 4 + 4))});
    }
    put(0x1100, {0xB8, 0x10, 0x00, 0x8E, 0xD8, 0x58, 0xA3, 0x00, 0x00, 0x58, 0xA3, 0x02, 0x00, 0x58, 0xA3, 0x04,
                 0x00, 0xF4});
    gate(0x30, 0x1200, 0xE6);  // for ring 3 too
    put(0x1200, {0xB8, 0x55, 0xAA, 0xCF});
    // GDTR, IDTR (vector 40h lies past its limit); then LGDT, LIDT, LMSW,
    // a far jump into protected mode, SS:SP 18h:8000h and DS 10h.
    put(0x80, {0x5F, 0x00, 0x00, 0x00, 0x01, 0x00, 0, 0, 0xFF, 0x01, 0x00, 0x10, 0x01, 0x00});
    put(0x100, {0x0F, 0x01, 0x16, 0x80, 0x00, 0x0F, 0x01, 0x1E, 0x88, 0x00, 0xB8, 0x01, 0x00, 0x0F, 0x01,
                0xF0, 0xEA, 0x15, 0x01, 0x08, 0x00, 0xB8, 0x18, 0x00, 0x8E, 0xD0, 0xBC, 0x00, 0x80, 0xB8,
                0x10, 0x00, 0x8E, 0xD8});
    mem.write16(kData, 0xFFFF);
    Regs r;
    r.cs = r.ds = r.es = r.ss = uint16_t(kCode >> 4);
    r.ip = 0x100;
    r.sp = 0xFFFE;
    cpu.set_regs(r);
  }
  void descriptor(uint16_t sel, uint32_t base, uint16_t limit, uint8_t rights) {
    const uint8_t b[8] = {uint8_t(limit), uint8_t(limit >> 8), uint8_t(base), uint8_t(base >> 8),
                          uint8_t(base >> 16), rights, 0, 0};
    for (int i = 0; i < 8; ++i) m.mem().write8(kGdt + sel + i, b[i]);
  }
  void gate(uint8_t vector, uint16_t offset, uint8_t access = 0x86) {
    const uint8_t b[8] = {uint8_t(offset), uint8_t(offset >> 8), 0x08, 0x00, 0, access, 0, 0};
    for (int i = 0; i < 8; ++i) m.mem().write8(kIdt + vector * 8 + i, b[i]);
  }
  void put(uint32_t off, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) m.mem().write8(kCode + off + uint32_t(i), bytes[i]);
  }
  uint16_t data(uint32_t off) { return m.mem().read16(kData + off); }

  Machine m;
  Cpu& cpu = m.cpu();
};

TEST_F(ProtectedModeTest, SegmentsGatesAndSelectorChecksWork) {
  put(kCaseIp, {0xC7, 0x06, 0xFE, 0x0F, 0x34, 0x12,  // mov word [0FFEh], 1234h: above 1 MiB
                0xCD, 0x30, 0xA3, 0xF0, 0x0F,        // int 30h; mov [0FF0h], ax
                0xB8, 0x10, 0x00, 0x0F, 0x02, 0xD8,  // lar bx, ax
                0x0F, 0x03, 0xC8,                    // lsl cx, ax
                0x89, 0x1E, 0xE0, 0x0F, 0x89, 0x0E, 0xE2, 0x0F,
                0xB8, 0x20, 0x00, 0x0F, 0x00, 0xE8,  // verw ax (read-only): ZF clear
                0x9C, 0x8F, 0x06, 0xE4, 0x0F, 0xF4});
  ASSERT_EQ(cpu.run(1000), Stop::Halted);
  EXPECT_EQ(data(0), 0xFFFF) << "a fault, vector " << data(0) << " error " << data(2);
  EXPECT_EQ(data(0xFFE), 0x1234);
  EXPECT_EQ(data(0xFF0), 0xAA55);
  EXPECT_EQ(data(0xFE0), 0x9300);  // present, DPL 0, writable data, accessed
  EXPECT_EQ(data(0xFE2), 0x0FFF);
  EXPECT_EQ(data(0xFE4) & 0x40, 0);
  EXPECT_EQ(cpu.regs().cs, 0x08);
}

struct FaultCase {
  const char* what;
  std::vector<uint8_t> code;
  uint16_t vector, word;  // the word above the vector: the error code, or IP for #UD
  uint16_t at = 0;        // the faulting instruction's offset in `code`
};
const FaultCase kFaults[] = {
    {"read past the limit", {0xA1, 0x00, 0x10}, 13, 0},
    {"write to read-only data", {0xB8, 0x20, 0x00, 0x8E, 0xD8, 0xA2, 0x00, 0x00}, 13, 0},
    {"write to code", {0x2E, 0xA2, 0x00, 0x00}, 13, 0},
    {"read through a null selector", {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xA1, 0x00, 0x00}, 13, 0},
    {"selector past the GDT", {0xB8, 0xF8, 0x07, 0x8E, 0xC0}, 13, 0x7F8},
    {"segment not present", {0xB8, 0x28, 0x00, 0x8E, 0xC0}, 11, 0x28},
    {"code as the stack", {0xB8, 0x08, 0x00, 0x8E, 0xD0}, 13, 0x08},
    {"stack RPL not CPL", {0xB8, 0x1B, 0x00, 0x8E, 0xD0}, 13, 0x18},
    {"execute-only code as data", {0xB8, 0x30, 0x00, 0x8E, 0xD8}, 13, 0x30},
    {"far jump to data", {0xEA, 0x00, 0x00, 0x10, 0x00}, 13, 0x10},
    {"gate past the IDT limit", {0xCD, 0x40}, 13, 0x40 * 8 + 2},
    {"invalid opcode", {0x0F, 0xFF}, 6, kCaseIp},
};

class ProtectedModeFault : public ProtectedModeTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ProtectedModeFault, CarriesItsErrorCode) {
  const FaultCase& c = GetParam();
  put(kCaseIp, c.code);
  ASSERT_EQ(cpu.run(1000), Stop::Halted) << c.what;
  EXPECT_EQ(data(0), c.vector) << c.what;
  EXPECT_EQ(data(2), c.word) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Faults, ProtectedModeFault, ::testing::ValuesIn(kFaults));

TEST_F(ProtectedModeTest, AFaultThatCannotBeEnteredShutsTheProcessorDown) {
  put(kCaseIp, {0xBC, 0x01, 0x00, 0x50});  // mov sp, 1; push ax: #SS, and no room for its frame either
  ASSERT_EQ(cpu.run(1000), Stop::Halted);
  EXPECT_EQ(data(0), 0xFFFF);
  EXPECT_FALSE(cpu.regs().flag(IF));
}

TEST_F(ProtectedModeTest, RingThreeReachesRingZeroThroughGatesAndComesBack) {
  std::vector<uint8_t> code = kToRing3;
  code.push_back(0xFA);  // CLI at IOPL 0: #GP(0), taken on ring 0's stack
  put(kCaseIp, code);
  ASSERT_EQ(cpu.run(1000), Stop::Halted);
  const auto ring3 = [&](uint32_t off) { return m.mem().read16(kRing3Stack + off); };
  EXPECT_EQ(ring3(0), 0);  // DS held a DPL 0 selector
  EXPECT_EQ(ring3(2), 0x3B);
  EXPECT_EQ(ring3(4), 0x1234);  // the parameter, copied to ring 0's stack
  EXPECT_EQ(ring3(6), 0xF000);  // RETF 2 released it
  EXPECT_EQ(ring3(8), 0xAA55);
  EXPECT_EQ(ring3(10), 0x43);
  EXPECT_EQ(data(0x20), 0x18);            // ring 0's stack from the TSS
  EXPECT_EQ(data(0x22), 0x7000 - 10 - 2);  // SS, SP, the parameter, CS, IP; then DS
  EXPECT_EQ(data(0x24), 0xEFFE);
  EXPECT_EQ(data(0x26), 0x43);
  EXPECT_EQ(data(0x28), 0x08);
  EXPECT_EQ(data(0), 13);
  EXPECT_EQ(data(2), 0);
  EXPECT_EQ(data(4), kRing3CaseIp);
}

TEST_F(ProtectedModeTest, TasksSwitchByCallAndTaskGateAndReturnByIret) {
  put(kCaseIp, {0xB8, 0x10, 0x00, 0x8E, 0xC0,        // mov ax, 10h; mov es, ax (the switch back checks it)
                0xB8, 0x48, 0x00, 0x0F, 0x00, 0xD8,  // mov ax, 48h; ltr ax
                0xB8, 0x22, 0x22,                    // mov ax, 2222h
                0x9A, 0x00, 0x00, 0x58, 0x00,        // call 58h:0 (task B's TSS)
                0xCD, 0x31,                          // int 31h (a task gate to B)
                0xA3, 0x34, 0x00,                    // mov [34h], ax
                0x0F, 0x00, 0xC8, 0xA3, 0x36, 0x00,  // str ax; mov [36h], ax
                0x0F, 0x01, 0xE0, 0xA3, 0x38, 0x00,  // smsw ax; mov [38h], ax
                0xF4});
  ASSERT_EQ(cpu.run(1000), Stop::Halted);
  EXPECT_EQ(data(0), 0xFFFF) << "a fault, vector " << data(0) << " error " << data(2);
  EXPECT_EQ(data(0x3A), 2);                 // task B ran twice
  EXPECT_NE(data(0x32) & 0x4000, 0);        // nested: NT set
  EXPECT_EQ(data(0x34), 0x2222);            // task A's AX came back from its TSS
  EXPECT_EQ(data(0x36), 0x48);
  EXPECT_NE(data(0x38) & 8, 0);             // CR0.TS
  EXPECT_EQ(m.mem().read16(kTss + 0x100), 0x48);  // B's back link
  EXPECT_EQ(m.mem().read8(kGdt + 0x58 + 5), 0x81);  // B available again, A busy
  EXPECT_EQ(m.mem().read8(kGdt + 0x48 + 5), 0x83);
}

const FaultCase kRing3Faults[] = {
    {"HLT", {0xF4}, 13, 0},
    {"INT n through a gate of DPL 0", {0xCD, 0x06}, 13, 6 * 8 + 2},
    {"IN without IOPL (a 286 TSS has no bitmap)", {0xEC}, 13, 0},
    {"LGDT", {0x0F, 0x01, 0x16, 0x00, 0x00}, 13, 0},
    {"a data segment of DPL 0", {0xB8, 0x10, 0x00, 0x8E, 0xD8}, 13, 0x10, 3},
    {"a far call to ring 0 without a gate", {0x9A, 0x00, 0x00, 0x08, 0x00}, 13, 0x08},
};

class RingThreeFault : public ProtectedModeFault {};

TEST_P(RingThreeFault, CarriesItsErrorCode) {
  const FaultCase& c = GetParam();
  std::vector<uint8_t> code = kToRing3;
  code.insert(code.end(), c.code.begin(), c.code.end());
  put(kCaseIp, code);
  ASSERT_EQ(cpu.run(1000), Stop::Halted) << c.what;
  EXPECT_EQ(data(0), c.vector) << c.what;
  EXPECT_EQ(data(2), c.word) << c.what;
  EXPECT_EQ(data(4), kRing3CaseIp + c.at) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Faults, RingThreeFault, ::testing::ValuesIn(kRing3Faults));

}  // namespace
}  // namespace machine
