// The timer tick as a DOS program on the CPU sees it: INT 08h and INT 1Ch at
// 18.2 Hz of machine time, waking a halted CPU.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/bios/bda.h"
#include "machine/bios/pc.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace machine {
namespace {

constexpr uint16_t kPsp = 0x2000;
constexpr double kTickUs = 65536.0 * 1e6 / Timer::kPitHz;

std::vector<uint8_t> dos_program(const char* name) {
  std::ifstream in(std::string(TESSERA_DOSPROG_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a .COM image at kPsp:0100 with `tail` until it ends (its 4Ch powers
// the bare machine off) and gives back the machine time it took.
uint64_t run_com(Machine& m, const std::vector<uint8_t>& image, const std::string& tail) {
  m.mem().write(kPsp, 0x100, image.data(), image.size());
  m.mem().wb(kPsp, 0x80, uint8_t(tail.size()));
  m.mem().write(kPsp, 0x81, tail.data(), tail.size());
  m.mem().wb(kPsp, uint16_t(0x81 + tail.size()), '\r');
  Regs r;
  r.cs = r.ds = r.es = r.ss = kPsp;
  r.ip = 0x100;
  r.sp = 0xFFFE;
  Cpu& cpu = m.cpu();
  cpu.set_regs(r);
  const uint64_t start = m.now_us();
  for (int i = 0; i < 100000; ++i) {
    Stop why = cpu.run(1 << 20);
    if (why == Stop::PoweredOff) break;
    if (why == Stop::Halted) {
      if (!cpu.regs().flag(IF)) ADD_FAILURE() << "halted with interrupts off";
      cpu.idle();
    }
  }
  EXPECT_TRUE(m.powered_off());
  return m.now_us() - start;
}

TEST(TimerTick, ProgramWaitingInHaltForTicksTakesTheirMachineTime) {
  std::vector<uint8_t> ticks = dos_program("TICKS.COM");
  ASSERT_FALSE(ticks.empty());
  for (int n : {1, 18, 91}) {
    SCOPED_TRACE(n);
    Machine m;
    m.set_virtual_time(true);
    Regs set;
    set.ax = 0x0100;  // tick count 0, far from midnight
    m.interrupt(0x1A, set);
    uint64_t took = run_com(m, ticks, " " + std::to_string(n));
    EXPECT_EQ(m.kernel().last_exit().code, n);
    EXPECT_GT(took, uint64_t((n - 1) * kTickUs));
    EXPECT_LE(took, uint64_t(n * kTickUs) + 1);
    EXPECT_EQ(m.mem().rw(bda::kSeg, bda::kTicks), n);
  }
}

// A busy program gets a tick that has come due within a few thousand
// instructions, not once in a million.
TEST(TimerTick, RunningProgramGetsADueTickPromptly) {
  Machine m;
  m.set_virtual_time(true);
  Cpu& cpu = m.cpu();
  int seen = 0;
  m.set_vector(0x1C, m.add_native([&](Regs&) {
    ++seen;
    cpu.request_stop();
  }));
  const uint8_t spin[] = {0xFB, 0xEB, 0xFE};  // sti; jmp $
  m.mem().write(kPsp, 0x100, spin, sizeof spin);
  Regs r;
  r.cs = r.ds = r.es = r.ss = kPsp;
  r.ip = 0x100;
  r.sp = 0xFFFE;
  cpu.set_regs(r);
  EXPECT_EQ(cpu.run(100000), Stop::Budget);  // nothing due yet
  EXPECT_EQ(seen, 0);
  m.wait_us(uint64_t(kTickUs) + 1);
  uint64_t before = cpu.instructions();
  EXPECT_EQ(cpu.run(100000), Stop::Requested);
  EXPECT_EQ(seen, 1);
  EXPECT_LE(cpu.instructions() - before, 5000u);
}

}  // namespace
}  // namespace machine
