// The 286 in protected mode, entered by LMSW: descriptor tables in memory,
// segment loads and accesses that fault with their error codes, gates.
#include <gtest/gtest.h>

#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint32_t kGdt = 0x10000, kIdt = 0x11000, kCode = 0x20000, kData = 0x100000;
constexpr uint16_t kCaseIp = 0x122;  // where a case's instructions begin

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
    // Faults 6, 10-13 note their vector and the two words above it in the
    // data segment at 0, 2 and 4, then halt; INT 30h returns AA55h in AX.
    for (uint8_t v : {6, 10, 11, 12, 13}) {
      gate(v, uint16_t(0x1080 + v * 4));
      put(0x1080 + v * 4, {0x6A, v, 0xEB, uint8_t(0x1100 - (0x1080 + v * 4 + 4))});
    }
    put(0x1100, {0xB8, 0x10, 0x00, 0x8E, 0xD8, 0x58, 0xA3, 0x00, 0x00, 0x58, 0xA3, 0x02, 0x00, 0x58, 0xA3, 0x04,
                 0x00, 0xF4});
    gate(0x30, 0x1200);
    put(0x1200, {0xB8, 0x55, 0xAA, 0xCF});
    // GDTR, IDTR (vector 40h lies past its limit); then LGDT, LIDT, LMSW,
    // a far jump into protected mode, SS:SP 18h:8000h and DS 10h.
    put(0x80, {0x37, 0x00, 0x00, 0x00, 0x01, 0x00, 0, 0, 0xFF, 0x01, 0x00, 0x10, 0x01, 0x00});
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
  void gate(uint8_t vector, uint16_t offset) {
    const uint8_t b[8] = {uint8_t(offset), uint8_t(offset >> 8), 0x08, 0x00, 0, 0x86, 0, 0};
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

}  // namespace
}  // namespace machine
