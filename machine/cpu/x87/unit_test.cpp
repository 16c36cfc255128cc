// The coprocessor on the machine: through the binary as DOS programs use it
// (X87.COM), with and without --fpu none, and on the CPU directly where the
// binary cannot go (the 8086 model's NMI, the 286's segment overrun).
#include "machine/cpu/x87/unit.h"

#include <gtest/gtest.h>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"
#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace machine {
namespace {

// Beside the 8086, the 286 and the 386: an 8087, a 287, a 387.
TEST(X87Program, WhatAProgramLearnsOfTheCoprocessor) {
  struct Case {
    const char* cpu;
    const char *probe, *type, *interrupts;
  } cases[] = {
      {"8086", "probe sw 0000 cw 03FF", "287", "int75 0000 int2 0001"},  // IEM set; the NMI
      {"286", "probe sw 0000 cw 037F", "287", "int75 0001 int2 0000"},
      {"386", "probe sw 0000 cw 037F", "387", "int75 0001 int2 0000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cpu);
    tessera_testing::TempDir c;
    c.write("X87.COM", tessera_testing::dosprog("X87.COM"));
    auto run = tessera_testing::run_tessera_on(c.path(), {"--cpu", k.cpu, "/C", "X87"});
    EXPECT_EQ(run.out, std::string(k.probe) + "\r\n" +
                           k.type + "\r\n" +                      // +inf = -inf: projective
                           "chop 3FFD AAAA AA00 0000 0000 \r\n" +  // 1/3 to 24 bits, chopped
                           "near 3FFE AAAA AB00 0000 0000 \r\n" +  // 2/3 to 24 bits, rounded up
                           k.interrupts + " sw B084\r\n" +         // ES, ZE, TOP 6: no pop
                           "fsave same sw 2000 tw 04FF pi 4000 C90F DAA2 2168 C235 \r\n"
                           "\r\n");
    EXPECT_EQ(run.status, 0);
  }
}

// Without a coprocessor the ESC instructions store nothing, so the probe
// reads back the words it planted.
TEST(X87Program, NoCoprocessorReadsBackThePlantedWords) {
  tessera_testing::TempDir c;
  c.write("X87.COM", tessera_testing::dosprog("X87.COM"));
  auto run = tessera_testing::run_tessera_on(c.path(), {"--fpu", "none", "/C", "X87"});
  EXPECT_EQ(run.out, "probe sw 5A5A cw 0000\r\n\r\n");
  EXPECT_EQ(run.status, 1);
}

constexpr uint16_t kSeg = 0x2000;

// The code at kSeg:0100h, all segments there.
void start(Machine& m, const std::vector<uint8_t>& code, Model model) {
  m.cpu().set_model(model);
  m.mem().write(kSeg, 0x100, code.data(), code.size());
  Regs r;
  r.cs = r.ds = r.es = r.ss = kSeg;
  r.ip = 0x100;
  r.sp = 0x8000;  // away from the operands at the segment's end
  r.flags = 0x0202;
  m.cpu().set_regs(r);
}

struct OnTheCpu : ::testing::Test {
  Machine m;
  Cpu& cpu = m.cpu();
  void load(const std::vector<uint8_t>& code, Model model) { start(m, code, model); }
};

// An unmasked exception on the 8087 is the NMI, INT 2, at once.
TEST_F(OnTheCpu, The8087RaisesTheNmi) {
  int nmis = 0;
  uint16_t at_ip = 0;
  m.set_vector(0x02, m.add_native([&](Regs& r) {
    ++nmis;
    at_ip = r.ip;
  }));
  load({0xDB, 0xE3,              // fninit
        0xD9, 0x2E, 0x20, 0x01,  // fldcw [0120h]: 03FBh, ZE unmasked, interrupts enabled (FENI)
        0xD9, 0xE8, 0xD9, 0xEE,  // fld1; fldz
        0xDE, 0xF9,              // fdivp st1, st0
        0x90, 0xF4},             // nop; hlt
       Model::i8086);
  m.mem().ww(kSeg, 0x120, 0x037B);
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(nmis, 1);
  EXPECT_EQ(at_ip, 0x10C);  // taken after the FDIVP
}

// On the 286 an operand past the end of its segment raises INT 9, the
// processor extension segment overrun, before anything is stored.
TEST_F(OnTheCpu, The286OverrunsTheSegment) {
  int overruns = 0;
  m.set_vector(0x09, m.add_native([&](Regs& r) {
    ++overruns;
    r.ip = 0x108;  // on to the HLT
  }));
  load({0xD9, 0xEB,              // fldpi
        0xDB, 0x3E, 0xFA, 0xFF,  // fstp tword [FFFAh]: ten bytes from FFFAh
        0x90, 0x90, 0xF4},
       Model::i80286);
  m.mem().ww(kSeg, 0xFFFA, 0x1111);
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(overruns, 1);
  EXPECT_EQ(m.mem().rw(kSeg, 0xFFFA), 0x1111);
}

// An operand beyond its segment faults before a byte of it moves and leaves
// the coprocessor as it was, so that the instruction can run again: the
// 286's segment overrun (INT 9) for one that runs past the end, #GP or #SS on
// the 386, also for a 32-bit offset (67h) and the 108 bytes of a 32-bit FSAVE.
TEST_F(OnTheCpu, AnOperandBeyondItsSegmentFaultsBeforeAnythingMoves) {
  struct Case {
    Model model;
    std::vector<uint8_t> op;
    uint8_t vector;  // 0: none, the store lands at FFF0h
  } cases[] = {
      {Model::i80286, {0xDB, 0x3E, 0xFA, 0xFF}, 9},         // fstp tword [FFFAh]
      {Model::i80386, {0xDB, 0x3E, 0xFA, 0xFF}, 13},
      {Model::i80386, {0x67, 0xDB, 0x38}, 13},              // fstp tword [eax]: EAX 10000h
      {Model::i80386, {0x67, 0xDB, 0x7D, 0x00}, 12},        // fstp tword [ebp+0]: EBP FFFAh, in SS
      {Model::i80386, {0x66, 0xDD, 0x36, 0xA0, 0xFF}, 13},  // fnsave [FFA0h], 32-bit layout
      {Model::i80386, {0x66, 0xD9, 0x36, 0xF0, 0xFF}, 13},  // fnstenv [FFF0h], 28 bytes
      {Model::i80386, {0xDF, 0x36, 0xF8, 0xFF}, 13},        // fbstp [FFF8h]
      {Model::i80386, {0x67, 0xDD, 0x50, 0xF0}, 0},         // fst qword [eax-10h]
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.op));
    Machine machine;
    int faults = 0;
    uint16_t at_ip = 0;
    const uint16_t after = uint16_t(0x10E + k.op.size());
    for (uint8_t v : {9, 12, 13})
      machine.set_vector(v, machine.add_native([&, v](Regs& r) {
        faults += v == k.vector ? 1 : 100;
        at_ip = r.ip;
        r.ip = after;
      }));
    const bool i386 = k.model == Model::i80386;
    std::vector<uint8_t> code = {0xD9, 0xEB};  // fldpi
    for (uint8_t b : {0x66, 0xB8, 0x00, 0x00, 0x01, 0x00,  // mov eax, 10000h
                      0x66, 0xBD, 0xFA, 0xFF, 0x00, 0x00})  // mov ebp, 0FFFAh
      code.push_back(i386 ? b : 0x90);
    for (uint8_t b : k.op) code.push_back(b);
    for (uint8_t b : {0xDD, 0x1E, 0x00, 0x02,  // fstp qword [0200h]: pi, if it is still there
                      0xDD, 0x3E, 0x10, 0x02,  // fnstsw [0210h]
                      0xF4})
      code.push_back(b);
    start(machine, code, k.model);
    for (uint32_t off = 0xFF00; off < 0x10000; ++off) machine.mem().wb(kSeg, uint16_t(off), 0x5A);
    ASSERT_EQ(machine.cpu().run(100), Stop::Halted);
    EXPECT_EQ(faults, k.vector ? 1 : 0);
    if (k.vector) {
      EXPECT_EQ(at_ip, 0x10E);  // the instruction, to run again
    }
    EXPECT_EQ(machine.mem().rw(kSeg, 0x200), 0x2D18);  // pi as a double: 400921FB54442D18h
    EXPECT_EQ(machine.mem().rw(kSeg, 0x206), 0x4009);
    EXPECT_EQ(machine.mem().rw(kSeg, 0x210), 0x0020);  // PE (pi rounded): no stack fault, TOP 0
    EXPECT_EQ(machine.mem().rw(kSeg, 0xFFF0), k.vector ? 0x5A5A : 0x2D18);
    EXPECT_EQ(machine.mem().rw(kSeg, 0xFFFE), 0x5A5A);
  }
}

// A store of the coprocessor into the block it runs in ends the block, so the
// rewritten instructions run as they now are, on both paths.
TEST_F(OnTheCpu, AStoreIntoTheRunningCodeIsSeen) {
  for (bool decoded : {true, false}) {
    SCOPED_TRACE(decoded);
    cpu.set_decoded(decoded);
    load({0xDF, 0x06, 0x20, 0x01,  // fild word [0120h]: 4040h
          0xDF, 0x1E, 0x0A, 0x01,  // fistp word [010Ah]: over the NOPs
          0x31, 0xC0,              // xor ax, ax
          0x90, 0x90,              // now inc ax; inc ax
          0xF4},
         Model::i80286);
    m.mem().ww(kSeg, 0x120, 0x4040);
    ASSERT_EQ(cpu.run(100), Stop::Halted);
    EXPECT_EQ(cpu.regs().ax, 2);
  }
}

// The machine status word's rules: an ESC with EM or TS, and a WAIT with MP
// and TS, raise INT 7 (#NM) where they stand.
TEST_F(OnTheCpu, The286MachineStatusWordRaisesDeviceNotAvailable) {
  struct Case {
    uint16_t msw;
    uint8_t op;  // 9Bh (WAIT) or an ESC: D9 E8 (fld1)
    bool faults;
  } cases[] = {
      {0x0004, 0xD9, true},  {0x0008, 0xD9, true},  {0x0002, 0xD9, false},
      {0x000A, 0x9B, true},  {0x0008, 0x9B, false}, {0x0000, 0x9B, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.msw * 256 + k.op);
    Machine machine;
    int nm = 0;
    uint16_t at_ip = 0;
    machine.set_vector(0x07, machine.add_native([&](Regs& r) {
      ++nm;
      at_ip = r.ip;
      r.ip = 0x10A;  // on to the HLT
    }));
    std::vector<uint8_t> code = {0xB8, uint8_t(k.msw), 0x00,  // mov ax, msw
                                 0x0F, 0x01, 0xF0,            // lmsw ax
                                 k.op, 0xE8, 0x90, 0x90, 0xF4};
    if (k.op == 0x9B) code[7] = 0x90;
    start(machine, code, Model::i80286);
    ASSERT_EQ(machine.cpu().run(100), Stop::Halted);
    EXPECT_EQ(nm, k.faults ? 1 : 0);
    if (k.faults) {
      EXPECT_EQ(at_ip, 0x106);  // the instruction itself
    }
  }
}

}  // namespace
}  // namespace machine
