#include "machine/cpu/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint16_t kSeg = 0x2000;

class CpuTest : public ::testing::Test {
 protected:
  // Loads code at kSeg:0100 with all segments at kSeg and SP at FFFEh.
  void load(const std::vector<uint8_t>& code, Model model = Model::i80286) {
    cpu.set_model(model);
    m.mem().write(kSeg, 0x100, code.data(), code.size());
    Regs r;
    r.cs = r.ds = r.es = r.ss = kSeg;
    r.ip = 0x100;
    r.sp = 0xFFFE;
    cpu.set_regs(r);
  }
  // Code elsewhere, e.g. an interrupt handler.
  void put(FarPtr at, const std::vector<uint8_t>& code) {
    m.mem().write(at.seg, at.off, code.data(), code.size());
  }

  Machine m;
  Cpu& cpu = m.cpu();
};

TEST_F(CpuTest, NativeStubSeesTheCallerAndHandsBackFlags) {
  Regs seen;
  m.set_vector(0x60, m.add_native([&](Regs& r) {
    seen = r;
    r.ax = 0x5678;
    r.ok();
  }));
  load({0xFB, 0xF9, 0xB8, 0x34, 0x12, 0xCD, 0x60, 0xF4});  // sti; stc; mov ax,1234h; int 60h; hlt
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(seen.ax, 0x1234);
  EXPECT_TRUE(seen.carry());
  EXPECT_TRUE(seen.flag(IF));  // the flags the INT pushed, not the handler's
  EXPECT_EQ(seen.cs, kSeg);
  EXPECT_EQ(seen.ip, 0x107);  // the return address
  EXPECT_EQ(seen.sp, 0xFFFE);
  Regs after = cpu.regs();
  EXPECT_EQ(after.ax, 0x5678);
  EXPECT_FALSE(after.carry());
  EXPECT_EQ(after.sp, 0xFFFE);
  EXPECT_EQ(after.ip, 0x108);
}

TEST_F(CpuTest, InterruptFromNativeCodeRunsARealModeHandler) {
  put({0x3000, 0}, {0x01, 0xD8, 0xCF});  // add ax,bx; iret
  m.set_vector(0x61, {0x3000, 0});
  Regs r;
  r.ax = 2, r.bx = 3, r.ss = 0x4000, r.sp = 0x100;
  m.interrupt(0x61, r);
  EXPECT_EQ(r.ax, 5);
  EXPECT_EQ(r.sp, 0x100);
  EXPECT_FALSE(cpu.halted());
}

TEST_F(CpuTest, NestedHandlerCallLeavesTheProgramAsItWas) {
  put({0x3000, 0}, {0x40, 0xCF});  // inc ax; iret
  m.set_vector(0x61, {0x3000, 0});
  m.set_vector(0x60, m.add_native([&](Regs& r) { m.interrupt(0x61, r); }));
  load({0xB8, 0x07, 0x00, 0xCD, 0x60, 0x43, 0xF4});  // mov ax,7; int 60h; inc bx; hlt
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(cpu.regs().ax, 8);
  EXPECT_EQ(cpu.regs().bx, 1);
  EXPECT_EQ(cpu.regs().ip, 0x107);
}

TEST_F(CpuTest, BudgetAndInstructionCounter) {
  load({0xEB, 0xFE});  // jmp $
  uint64_t before = cpu.instructions();
  EXPECT_EQ(cpu.run(1000), Stop::Budget);
  EXPECT_EQ(cpu.instructions() - before, 1000u);
  // A budget ends inside a block of the loop too, on either path.
  for (bool decoded : {true, false}) {
    cpu.set_decoded(decoded);
    for (uint64_t budget : {5u, 3000u, 3001u, 3002u}) {
      load({0x40, 0x43, 0xEB, 0xFC});  // inc ax; inc bx; jmp 0100
      before = cpu.instructions();
      EXPECT_EQ(cpu.run(budget), Stop::Budget);
      EXPECT_EQ(cpu.instructions() - before, budget);
      const Regs r = cpu.regs();
      EXPECT_EQ(r.ax + r.bx + budget / 3, budget) << budget;
      EXPECT_EQ(r.ip, 0x100 + budget % 3) << budget;
    }
  }
}

TEST_F(CpuTest, StopRequestEndsTheRunAndPowerOffEndsItForGood) {
  m.set_vector(0x60, m.add_native([&](Regs&) { cpu.request_stop(); }));
  load({0xCD, 0x60, 0x43, 0xF4});  // int 60h; inc bx; hlt
  EXPECT_EQ(cpu.run(100), Stop::Requested);
  EXPECT_EQ(cpu.run(100), Stop::Halted);  // goes on where it stopped
  EXPECT_EQ(cpu.regs().bx, 1);
  load({0xEB, 0xFE});
  m.power_off();
  EXPECT_EQ(cpu.run(100), Stop::PoweredOff);
}

TEST_F(CpuTest, TrapFlagStepsEachInstructionButNotOutOfAStackSwitch) {
  int traps = 0;
  m.set_vector(1, m.add_native([&](Regs&) { ++traps; }));
  // pushf; pop ax; or ax,100h; push ax; popf; nop; push ss; pop ss;
  // pushf; pop ax; and ax,0FEFFh; push ax; popf; hlt
  load({0x9C, 0x58, 0x0D, 0x00, 0x01, 0x50, 0x9D, 0x90, 0x16, 0x17,
        0x9C, 0x58, 0x25, 0xFF, 0xFE, 0x50, 0x9D, 0xF4});
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(traps, 7);  // from the NOP to the POPF that clears TF, none after POP SS
}

TEST_F(CpuTest, TimerInterruptArrivesOnlyWithInterruptsEnabled) {
  m.set_virtual_time(true);
  int ticks = 0;
  m.set_vector(0x08, m.add_native([&](Regs&) {
    ++ticks;
    cpu.request_stop();
  }));
  for (uint8_t flag_op : {uint8_t(0xFA), uint8_t(0xFB)}) {  // cli / sti; jmp $
    SCOPED_TRACE(flag_op);
    ticks = 0;
    load({flag_op, 0xEB, 0xFE});
    m.wait_us(200000);
    Stop why = cpu.run(5000000);
    EXPECT_EQ(ticks, flag_op == 0xFB ? 1 : 0);
    EXPECT_EQ(why, flag_op == 0xFB ? Stop::Requested : Stop::Budget);
  }
}

TEST_F(CpuTest, HighMemoryFollowsTheA20Line) {
  for (bool a20 : {false, true}) {
    SCOPED_TRACE(a20);
    m.mem().set_a20(a20);
    m.mem().write8(0, 0);
    m.mem().write8(0x100000, 0);
    // mov ax,0FFFFh; mov ds,ax; mov byte [0010h],55h; hlt
    load({0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xC6, 0x06, 0x10, 0x00, 0x55, 0xF4});
    ASSERT_EQ(cpu.run(100), Stop::Halted);
    EXPECT_EQ(m.mem().read8(a20 ? 0x100000 : 0), 0x55);
    EXPECT_EQ(m.mem().read8(a20 ? 0 : 0x100000), 0);
  }
}

TEST_F(CpuTest, EndlessPrefixesStillReachInstructionBoundaries) {
  for (Model model : {Model::i8086, Model::i80286}) {
    std::vector<uint8_t> prefixes(0x10000 - 0x100, 0x26);
    load(prefixes, model);
    m.mem().write(kSeg, 0, prefixes.data(), 0x100);
    // The 286 raises INT 13 for the overlong instruction, again and again
    // through a handler that returns (DOS's would end the program).
    m.set_vector(0x0D, {Machine::kRomSeg, Machine::kIretOff});
    EXPECT_EQ(cpu.run(1000), Stop::Budget);
  }
}

// Behaviour that differs between the models and that the vectors do not cover.
TEST_F(CpuTest, ModelSpecificInstructions) {
  struct Case {
    const char* what;
    Model model;
    std::vector<uint8_t> code;
    uint16_t want_cs, want_ip, want_ax;
  };
  const Case cases[] = {
      // mov ax,3000h; push ax; pop cs: the 8086 goes on at 3000:0105
      {"pop cs", Model::i8086, {0xB8, 0x00, 0x30, 0x50, 0x0F}, 0x3000, 0x106, 0x3000},
      // 0F FFh is no 286 instruction: INT 6 at 0700:0000, which holds a HLT
      {"invalid 0F", Model::i80286, {0xB8, 0x00, 0x30, 0x0F, 0xFF}, 0x0700, 0x1, 0x3000},
      {"FE /7 outside a stub", Model::i80286, {0xFE, 0x38, 0x00, 0x00}, 0x0700, 0x1, 0},
      {"smsw ax", Model::i80286, {0x0F, 0x01, 0xE0, 0xF4}, kSeg, 0x104, 0xFFF0},
  };
  put({0x3000, 0x105}, {0xF4});
  put({0x0700, 0}, {0xF4});
  m.set_vector(6, {0x0700, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.code, c.model);
    ASSERT_EQ(cpu.run(100), Stop::Halted);
    Regs r = cpu.regs();
    EXPECT_EQ(r.cs, c.want_cs);
    EXPECT_EQ(r.ip, c.want_ip);
    EXPECT_EQ(r.ax, c.want_ax);
  }
}

TEST_F(CpuTest, EnterBuildsNestedFramesAndLeaveUndoesThem) {
  load({0xC8, 0x08, 0x00, 0x02, 0xF4, 0xC9, 0xF4});  // enter 8,2; hlt; leave; hlt
  Regs r = cpu.regs();
  r.sp = 0x1000, r.bp = 0x2000;
  cpu.set_regs(r);
  m.mem().ww(kSeg, 0x1FFE, 0xABCD);
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(cpu.regs().bp, 0x0FFE);
  EXPECT_EQ(cpu.regs().sp, 0x0FF2);
  EXPECT_EQ(m.mem().rw(kSeg, 0x0FFE), 0x2000);  // the caller's BP
  EXPECT_EQ(m.mem().rw(kSeg, 0x0FFC), 0xABCD);  // the outer frame pointer copied
  EXPECT_EQ(m.mem().rw(kSeg, 0x0FFA), 0x0FFE);  // this frame
  cpu.set_regs(cpu.regs());  // on from the HLT
  ASSERT_EQ(cpu.run(100), Stop::Halted);
  EXPECT_EQ(cpu.regs().bp, 0x2000);
  EXPECT_EQ(cpu.regs().sp, 0x1000);
}

// Code that writes over itself, and code loaded over code that has run, runs
// as its bytes are now, on the decoded path as on the exact one.
TEST_F(CpuTest, CodeChangedInMemoryRunsAsItIsNow) {
  for (bool decoded : {true, false}) {
    SCOPED_TRACE(decoded ? "decoded" : "exact");
    cpu.set_decoded(decoded);
    const std::vector<uint8_t> code = {
        0xB9, 0x03, 0x00,        // 0100 mov cx,3
        0x88, 0x1E, 0x0B, 0x01,  // 0103 mov [010Bh],bl: the immediate of the ADD below
        0x80, 0xC3, 0x05,        // 0107 add bl,5
        0x04, 0x00,              // 010A add al,0
        0xE2, 0xF5,              // 010C loop 0103
        0xF4,                    // 010E hlt
    };
    load(code, Model::i8086);
    Regs r = cpu.regs();
    r.ax = 0, r.bx = 1;
    cpu.set_regs(r);
    ASSERT_EQ(cpu.run(1000), Stop::Halted);
    EXPECT_EQ(cpu.regs().ax & 0xFF, 1 + 6 + 11);  // BL as it was before each pass's ADD
    // New code over the old at the same address.
    load({0xB8, 0x34, 0x12, 0xF4});  // mov ax,1234h; hlt
    ASSERT_EQ(cpu.run(100), Stop::Halted);
    EXPECT_EQ(cpu.regs().ax, 0x1234);
    load({0xB8, 0x78, 0x56, 0xF4});  // mov ax,5678h; hlt
    ASSERT_EQ(cpu.run(100), Stop::Halted);
    EXPECT_EQ(cpu.regs().ax, 0x5678);
    // Code that native code (as the kernel loading an overlay) writes over
    // code that has run, in the same run.
    uint8_t pass = 1;
    m.set_vector(0x60, m.add_native([&](Regs&) { m.mem().wb(kSeg, 0x104, ++pass); }));
    load({
        0xB9, 0x03, 0x00,  // 0100 mov cx,3
        0xB8, 0x01, 0x00,  // 0103 mov ax,1: the callback makes it mov ax,2, then 3
        0xCD, 0x60,        // 0106 int 60h
        0x01, 0xC3,        // 0108 add bx,ax
        0xE2, 0xF7,        // 010A loop 0103
        0xF4,              // 010C hlt
    });
    Regs r2 = cpu.regs();
    r2.bx = 0;
    cpu.set_regs(r2);
    ASSERT_EQ(cpu.run(1000), Stop::Halted);
    EXPECT_EQ(cpu.regs().bx, 1 + 2 + 3);
  }
}

// RAM shown at two places of the memory map: 64 KiB at E0000h (one piece,
// so the decoded path runs code there) and its first page at D0000h too.
// Code decoded at one and rewritten through the other runs as it is now.
TEST_F(CpuTest, CodeWrittenThroughAnotherWindowRunsAsItIsNow) {
  ASSERT_TRUE(m.mem().alias(0xE0000, 0x200000, 0x10000));
  ASSERT_TRUE(m.mem().alias(0xD0000, 0x200000, 0x1000));
  for (bool decoded : {true, false}) {
    SCOPED_TRACE(decoded ? "decoded" : "exact");
    cpu.set_decoded(decoded);
    put({0xE000, 0}, {0xB8, 0x11, 0x11, 0xCB});  // mov ax,1111h; retf
    load({
        0xB9, 0x02, 0x00,                          // 0100 mov cx,2
        0xBB, 0x00, 0xD0,                          // 0103 mov bx,0D000h
        0x8E, 0xC3,                                // 0106 mov es,bx
        0x9A, 0x00, 0x00, 0x00, 0xE0,              // 0108 call 0E000h:0
        0x01, 0xC6,                                // 010D add si,ax
        0x26, 0xC7, 0x06, 0x01, 0x00, 0x22, 0x22,  // 010F mov word [es:1],2222h
        0xE2, 0xF0,                                // 0116 loop 0108
        0xF4,                                      // 0118 hlt
    });
    ASSERT_EQ(cpu.run(1000), Stop::Halted);
    EXPECT_EQ(cpu.regs().si, 0x1111 + 0x2222);
  }
}

// A word, and a string, that run from a page of its own into a window onto
// RAM elsewhere go byte by byte to where the map shows each byte.
TEST_F(CpuTest, AccessesAcrossTheEdgeOfAWindowGoToBothSides) {
  ASSERT_TRUE(m.mem().alias(0xE1000, 0x300000, 0x1000));
  uint8_t* ram = m.mem().data();
  for (bool decoded : {true, false}) {
    SCOPED_TRACE(decoded ? "decoded" : "exact");
    cpu.set_decoded(decoded);
    std::memset(ram + 0xE0FF0, 0, 0x20);
    std::memset(ram + 0x300000, 0, 0x10);
    put({kSeg, 0x200}, {1, 2, 3, 4});
    load({
        0xB8, 0x00, 0xE0,        // 0100 mov ax,0E000h
        0x8E, 0xC0,              // 0103 mov es,ax
        0xBE, 0x00, 0x02,        // 0105 mov si,0200h
        0xBF, 0xFE, 0x0F,        // 0108 mov di,0FFEh
        0xB9, 0x04, 0x00,        // 010B mov cx,4
        0xF3, 0xA4,              // 010E rep movsb: 2 bytes each side
        0xB8, 0x34, 0x12,        // 0110 mov ax,1234h
        0x26, 0xA3, 0xF7, 0x0F,  // 0113 mov [es:0FF7h],ax: inside the page
        0x26, 0x8B, 0x1E, 0xFF, 0x0F,  // 0117 mov bx,[es:0FFFh]: 02h, then 03h from the window
        0x26, 0xC7, 0x06, 0xFF, 0x0F, 0xCD, 0xAB,  // 011C mov word [es:0FFFh],0ABCDh
        0xF4,                    // 0123 hlt
    });
    ASSERT_EQ(cpu.run(1000), Stop::Halted);
    EXPECT_EQ(cpu.regs().bx, 0x0302);
    EXPECT_EQ(ram[0xE0FF7] | ram[0xE0FF8] << 8, 0x1234);
    EXPECT_EQ(ram[0xE0FFE], 1);
    EXPECT_EQ(ram[0xE0FFF], 0xCD);
    EXPECT_EQ(ram[0x300000], 0xAB);
    EXPECT_EQ(ram[0x300001], 4);
    EXPECT_EQ(ram[0xE1000] | ram[0xE1001], 0);  // the page behind the window kept its own
  }
}

// The same code reached through two segments that overlap: the code at
// 2000:0100 is at 1012:FFE0 too, but there it nears the end of the segment,
// where instructions wrap to offset 0.
TEST_F(CpuTest, CodeReachedThroughAnotherSegmentWrapsThere) {
  for (bool decoded : {true, false}) {
    SCOPED_TRACE(decoded ? "decoded" : "exact");
    cpu.set_decoded(decoded);
    std::vector<uint8_t> code(0x20, 0x40);  // inc ax, 32 times
    code.push_back(0xF4);
    load(code);
    ASSERT_EQ(cpu.run(1000), Stop::Halted);
    EXPECT_EQ(cpu.regs().ax, 0x20);
    put({0x1012, 0}, {0xF4});  // where 1012:FFE0 + 20h wraps to
    Regs r = cpu.regs();
    r.ax = 0, r.cs = 0x1012, r.ip = 0xFFE0;
    cpu.set_regs(r);
    ASSERT_EQ(cpu.run(1000), Stop::Halted);
    EXPECT_EQ(cpu.regs().ax, 0x20);
    EXPECT_EQ(cpu.regs().ip, 1);
  }
}

std::vector<uint8_t> program(const char* name) {
  std::ifstream in(std::string(TESSERA_DOSPROG_DIR "/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a program on both paths, on both models, for at most `budget`
// instructions: registers, count and memory must end the same. Whether it
// halts within the budget is given.
void runs_alike(const char* name, uint64_t budget, bool halts) {
  const std::vector<uint8_t> image = program(name);
  ASSERT_FALSE(image.empty()) << name;
  for (Model model : {Model::i8086, Model::i80286}) {
    SCOPED_TRACE(model == Model::i8086 ? "8086" : "80286");
    Machine decoded, exact;
    exact.cpu().set_decoded(false);
    // The same memory to start from: the BIOS data keeps the time the machine was made.
    std::memcpy(decoded.mem().data(), exact.mem().data(), Memory::kSize);
    for (Machine* x : {&decoded, &exact}) {
      x->cpu().set_bare(true);
      x->cpu().set_model(model);
      x->mem().write(kSeg, 0x100, image.data(), image.size());
      Regs r;
      r.cs = r.ds = r.es = r.ss = kSeg;
      r.ip = 0x100;
      r.sp = 0xFFFE;
      x->cpu().set_regs(r);
      EXPECT_EQ(x->cpu().run(budget) == Stop::Halted, halts);
    }
    const Regs a = decoded.cpu().regs(), b = exact.cpu().regs();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "AX " << a.ax << " " << b.ax << ", IP " << a.ip << " " << b.ip;
    EXPECT_EQ(decoded.cpu().instructions(), exact.cpu().instructions());
    uint32_t differs = 0;
    while (differs < Memory::kSize && decoded.mem().data()[differs] == exact.mem().data()[differs]) ++differs;
    EXPECT_EQ(differs, Memory::kSize) << "memory differs from " << std::hex << differs;
  }
}

// String instructions, far calls and code that patches itself, as a workload.
TEST_F(CpuTest, MixedWorkloadRunsAlikeOnBothPaths) { runs_alike("CPUMIX.COM", 3'000'000, false); }

// Calls, returns and jumps whose words wrap or land on code.
TEST_F(CpuTest, CallsAndJumpsAtTheirEdgesRunAlikeOnBothPaths) { runs_alike("CALLS.COM", 100'000, true); }

// Code rewritten often enough that its instructions check themselves: a new
// immediate, a new opcode, a new length.
TEST_F(CpuTest, CodeRewrittenOnEveryPassRunsAlikeOnBothPaths) { runs_alike("SELFMOD.COM", 100'000, true); }

// String instructions, word operands and group 3 at their edges (moves onto
// themselves, early ends, wrapping words, faults, divide errors).
TEST_F(CpuTest, DataInstructionsAtTheirEdgesRunAlikeOnBothPaths) { runs_alike("DATAOPS.COM", 100'000, true); }

}  // namespace
}  // namespace machine
