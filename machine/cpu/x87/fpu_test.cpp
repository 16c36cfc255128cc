// What the host's x87 cannot show: the 8087 and 287 (projective infinity,
// FENI/FDISI, FSETPM), the 16-bit and real-mode environment layouts, a
// faulting operand, and when the PC is to be told of an exception.
#include "machine/cpu/x87/fpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "machine/cpu/x87/formats.h"

namespace machine::x87 {
namespace {

struct Memory final : OperandMemory {
  uint8_t bytes[128] = {};
  unsigned limit = sizeof bytes;  // beyond it an access faults
  void read(uint32_t at, uint8_t* b, unsigned n) override {
    check(at, n);
    memcpy(b, bytes + at, n);
  }
  void write(uint32_t at, const uint8_t* b, unsigned n) override {
    check(at, n);
    memcpy(bytes + at, b, n);
  }
  void check(uint32_t at, unsigned n) const {
    if (at + n > limit) throw std::runtime_error("segment limit");
  }
};

struct Unit {
  Fpu fpu;
  Memory mem;
  explicit Unit(FpuModel m) : fpu(m) {}
  Esc run(uint8_t op, uint8_t modrm, bool op32 = false, bool pm = false) {
    Esc e{op, modrm, op32, pm, &mem};
    e.cs = 0x1234, e.ip = 0x0010, e.ds = 0x2000, e.ea = 0x0040;
    last_raised = fpu.execute(e);
    return e;
  }
  bool last_raised = false;
  void load_double(double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    put_little(mem.bytes, bits, 8);
    run(0xDD, 0x00);  // FLD m64
  }
  void set_cw(uint16_t cw) {
    put_little(mem.bytes + 100, cw, 2);
    mem.bytes[0] = mem.bytes[100], mem.bytes[1] = mem.bytes[101];
    run(0xD9, 0x28);  // FLDCW
  }
};

const Float80 kOne{1ull << 63, 0x3FFF};

TEST(Fpu, ModelsInitialiseTheirControlWord) {
  EXPECT_EQ(Fpu(FpuModel::i8087).control_word(), 0x03FF);
  EXPECT_EQ(Fpu(FpuModel::i80287).control_word(), 0x037F);
  EXPECT_EQ(Fpu(FpuModel::i80387).control_word(), 0x037F);
  Unit u(FpuModel::i8087);
  u.run(0xDB, 0xE0);  // FENI
  EXPECT_EQ(u.fpu.control_word(), 0x037F);
  u.run(0xDB, 0xE1);  // FDISI
  EXPECT_EQ(u.fpu.control_word(), 0x03FF);
  Unit v(FpuModel::i80387);
  v.run(0xDB, 0xE0);  // a no-op from the 287 on
  EXPECT_EQ(v.fpu.control_word(), 0x037F);
}

// Affine infinity (IC set, and always on the 387) has signed infinities;
// projective (IC clear on the 8087 and 287) has one, so inf + inf is invalid
// and an infinity is unordered against a number.
TEST(Fpu, ProjectiveInfinityOnThe8087And287) {
  struct Case {
    FpuModel model;
    uint16_t cw;
    bool add_invalid, compare_unordered;  // inf + inf; inf against 2 (and -inf equal to inf)
  } cases[] = {
      {FpuModel::i8087, 0x03FF & ~0x80, true, true},   // IC clear after FNINIT
      {FpuModel::i80287, 0x037F, true, true},
      {FpuModel::i80287, 0x137F, false, false},        // IC set: affine
      {FpuModel::i80387, 0x037F, false, false},        // the 387 is affine only
  };
  for (const Case& c : cases) {
    Unit u(c.model);
    u.set_cw(c.cw);
    u.load_double(1.0 / 0.0);
    u.load_double(1.0 / 0.0);
    u.run(0xDE, 0xC1);  // FADDP: inf + inf
    EXPECT_EQ((u.fpu.status_word() & kInvalid) != 0, c.add_invalid) << int(c.model);
    Unit w(c.model);
    w.set_cw(c.cw);
    w.load_double(2.0);
    w.load_double(1.0 / 0.0);
    w.run(0xD8, 0xD1);  // FCOM ST(1): inf against 2
    const uint16_t cc = w.fpu.status_word() & (Fpu::kC3 | Fpu::kC2 | Fpu::kC0);
    EXPECT_EQ(cc, c.compare_unordered ? (Fpu::kC3 | Fpu::kC2 | Fpu::kC0) : 0) << int(c.model);
    w.load_double(-1.0 / 0.0);
    w.run(0xD8, 0xD1);  // FCOM ST(1): -inf against inf, the 287 test for the 387
    const uint16_t equal = w.fpu.status_word() & (Fpu::kC3 | Fpu::kC2 | Fpu::kC0);
    EXPECT_EQ(equal, c.compare_unordered ? Fpu::kC3 : Fpu::kC0) << int(c.model);
  }
}

// The 387's instructions are not there on the 287: FSIN leaves ST(0) alone.
TEST(Fpu, NewInstructionsAreAbsentBeforeThe387) {
  Unit u(FpuModel::i80287);
  u.load_double(1.0);
  u.run(0xD9, 0xFE);  // FSIN
  EXPECT_EQ(u.fpu.st(0), kOne);
  Unit v(FpuModel::i80387);
  v.load_double(1.0);
  v.run(0xD9, 0xFE);
  EXPECT_NE(v.fpu.st(0), kOne);
}

// The environment in its four layouts: where the instruction and operand
// pointers and the opcode go.
TEST(Fpu, EnvironmentLayouts) {
  Unit u(FpuModel::i80387);
  u.load_double(3.0);  // FLD m64 at 1234:0010, operand 2000:0040, opcode DD 00
  u.run(0xD9, 0x30, false, false);  // FNSTENV, 16-bit real mode
  const uint8_t real16[14] = {0x7F, 0x03, 0x00, 0x38, 0xFF, 0x3F, 0x50, 0x23,
                              0x00, 0x15, 0x40, 0x00, 0x00, 0x20};
  EXPECT_EQ(0, memcmp(u.mem.bytes, real16, 14));
  u.run(0xD9, 0x30, false, true);  // 16-bit protected mode
  const uint8_t pm16[14] = {0x7F, 0x03, 0x00, 0x38, 0xFF, 0x3F, 0x10, 0x00,
                            0x34, 0x12, 0x40, 0x00, 0x00, 0x20};
  EXPECT_EQ(0, memcmp(u.mem.bytes, pm16, 14));
  u.run(0xD9, 0x30, true, true);  // 32-bit protected mode
  EXPECT_EQ(little(u.mem.bytes + 12, 4), 0x10u);
  EXPECT_EQ(little(u.mem.bytes + 16, 4), 0x05001234u);  // opcode << 16 | CS
  EXPECT_EQ(little(u.mem.bytes + 20, 4), 0x40u);
  u.run(0xD9, 0x30, true, false);  // 32-bit real mode: linear addresses
  EXPECT_EQ(little(u.mem.bytes + 12, 4), 0x2350u);
  EXPECT_EQ(little(u.mem.bytes + 16, 4), 0x1500u);  // IP bits 16-31, opcode
  EXPECT_EQ(little(u.mem.bytes + 20, 4), 0x0040u);
  EXPECT_EQ(little(u.mem.bytes + 24, 4), 0x2000u);
  // FNSTENV masks every exception afterwards.
  EXPECT_EQ(u.fpu.control_word() & 0x3F, 0x3F);
}

// The 287 keeps the real-mode layout until FSETPM, whatever the CPU says.
TEST(Fpu, FsetpmSwitchesThe287) {
  Unit u(FpuModel::i80287);
  u.load_double(3.0);
  u.run(0xD9, 0x30, false, true);
  EXPECT_EQ(little(u.mem.bytes + 8, 2), 0x1500u);  // IP bits 16-19, opcode
  u.run(0xDB, 0xE4);  // FSETPM
  u.load_double(3.0);
  u.run(0xD9, 0x30, false, false);
  EXPECT_EQ(little(u.mem.bytes + 8, 2), 0x1234u);  // the selector
}

// FSAVE and FRSTOR in each layout give the state back as it was.
TEST(Fpu, SaveRestoreRoundTrips) {
  for (bool op32 : {false, true}) {
    for (bool pm : {false, true}) {
      Unit u(FpuModel::i80387);
      u.load_double(-2.5);
      u.load_double(0.0);
      u.set_cw(0x0E7B);
      u.run(0xDE, 0xF9);  // FDIVP: divide by zero, unmasked
      const uint16_t sw = u.fpu.status_word(), tw = u.fpu.tag_word();
      const Float80 st0 = u.fpu.st(0);
      u.run(0xDD, 0x30, op32, pm);  // FNSAVE
      EXPECT_EQ(u.fpu.tag_word(), 0xFFFF);
      u.run(0xDD, 0x20, op32, pm);  // FRSTOR
      EXPECT_EQ(u.fpu.status_word(), sw);
      EXPECT_EQ(u.fpu.tag_word(), tw);
      EXPECT_EQ(u.fpu.control_word(), 0x0E7B);
      EXPECT_EQ(u.fpu.st(0), st0);
      EXPECT_TRUE(u.fpu.error_pending());
    }
  }
}

// A store whose memory faults leaves the unit as it was, so that the
// instruction can run again after the fault is handled.
TEST(Fpu, FaultingStoreChangesNothing) {
  Unit u(FpuModel::i80387);
  u.load_double(1.0 / 3.0);
  const uint16_t sw = u.fpu.status_word();
  u.mem.limit = 2;
  EXPECT_THROW(u.run(0xD9, 0x18), std::runtime_error);  // FSTP m32: inexact, would pop
  EXPECT_EQ(u.fpu.status_word(), sw);
  EXPECT_FALSE(u.fpu.empty(0));
  u.mem.limit = 50;
  EXPECT_THROW(u.run(0xDD, 0x30), std::runtime_error);  // FNSAVE: 94 bytes
  EXPECT_FALSE(u.fpu.empty(0));
  EXPECT_EQ(u.fpu.status_word(), sw);
  u.mem.limit = 128;
  u.run(0xD9, 0x18);
  EXPECT_TRUE(u.fpu.empty(0));
  EXPECT_EQ(u.fpu.status_word() & kInexact, kInexact);
}

// execute() tells the PC once, when an unmasked exception becomes pending;
// the 8087 not while FDISI holds its interrupt back.
TEST(Fpu, RaisesWhenAnUnmaskedExceptionBecomesPending) {
  Unit u(FpuModel::i80387);
  u.set_cw(0x037B);  // ZE unmasked
  u.load_double(1.0);
  u.load_double(0.0);
  EXPECT_FALSE(u.last_raised);
  u.run(0xDE, 0xF9);  // FDIVP: 1 / 0
  EXPECT_TRUE(u.last_raised);
  EXPECT_TRUE(u.fpu.error_pending());
  EXPECT_EQ(u.fpu.status_word() & 0x80FF, 0x8084);
  u.run(0xD9, 0xE8);  // FLD1: still pending, not raised again
  EXPECT_FALSE(u.last_raised);
  u.run(0xDB, 0xE2);  // FNCLEX
  EXPECT_FALSE(u.fpu.error_pending());

  Unit v(FpuModel::i8087);
  v.set_cw(0x03FB);  // ZE unmasked, interrupts disabled (IEM)
  v.load_double(1.0);
  v.load_double(0.0);
  v.run(0xDE, 0xF9);
  EXPECT_FALSE(v.last_raised);
  EXPECT_TRUE(v.fpu.error_pending());
}

// FNSTSW AX came with the 287.
TEST(Fpu, StatusIntoAxFromThe287On) {
  for (FpuModel m : {FpuModel::i8087, FpuModel::i80287}) {
    Unit u(m);
    const Esc e = u.run(0xDF, 0xE0);
    EXPECT_EQ(e.ax_written, m != FpuModel::i8087);
  }
}

TEST(Fpu, WaitingForms) {
  EXPECT_FALSE(waits(0xDB, 0xE3));  // FNINIT
  EXPECT_FALSE(waits(0xDF, 0xE0));  // FNSTSW AX
  EXPECT_FALSE(waits(0xDD, 0x38));  // FNSTSW m16
  EXPECT_FALSE(waits(0xD9, 0x38));  // FNSTCW
  EXPECT_TRUE(waits(0xD9, 0x28));   // FLDCW
  EXPECT_TRUE(waits(0xD8, 0xC1));   // FADD
}

TEST(Fpu, DecimalRoundTripAndIndefinite) {
  uint8_t bcd[10] = {0x89, 0x67, 0x45, 0x23, 0x01, 0x89, 0x67, 0x45, 0x23, 0x80};
  Env en;
  const Float80 x = from_bcd(bcd);
  uint8_t back[10];
  EXPECT_TRUE(to_bcd(x, en, back));
  EXPECT_EQ(0, memcmp(bcd, back, 10));
  EXPECT_EQ(en.flags, 0);
  EXPECT_FALSE(to_bcd(from_integer(INT64_MAX), en, back));
  const uint8_t indefinite[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
  EXPECT_EQ(0, memcmp(back, indefinite, 10));
  EXPECT_EQ(en.flags, kInvalid);
}

}  // namespace
}  // namespace machine::x87
