// The timer tick as a DOS program on the CPU sees it: INT 08h and INT 1Ch at
// 18.2 Hz of machine time, waking a halted CPU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/bios/bda.h"
#include "machine/bios/pc.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/kernel_calls.h"

namespace machine {
namespace {

constexpr uint16_t kPsp = 0x2000;
constexpr double kTickUs = 65536.0 * 1e6 / Timer::kPitHz;

// A shell-less machine in virtual time that starts the test programs of the
// build from drive C: with 4B00h.
struct ProgramRunner {
  Machine m;
  uint16_t seg = 0;

  ProgramRunner() {
    m.set_virtual_time(true);
    MountOptions o;
    o.host_dir = TESSERA_DOSPROG_DIR;
    o.read_only = true;
    std::string err;
    EXPECT_TRUE(m.kernel().fs().mount('C', o, &err)) << err;
    FirstProcess p;
    p.program = "Z:\\COMMAND.COM";
    seg = uint16_t(m.kernel().start_first_process(p) + 0x10);
  }

  // Runs the program to its end; AH the kind of end and AL the code, as 4Dh gives them.
  uint16_t run(const std::string& path, const std::string& tail) {
    Regs r = tessera_testing::exec_program(m, seg, path, tail);
    EXPECT_FALSE(r.carry()) << path << " error " << r.ax;
    Regs end;
    end.ax = 0x4D00;
    m.interrupt(0x21, end);
    return end.ax;
  }
};

TEST(TimerTick, ProgramWaitingInHaltForTicksTakesTheirMachineTime) {
  for (int n : {1, 18, 91}) {
    SCOPED_TRACE(n);
    ProgramRunner pr;
    Regs set;
    set.ax = 0x0100;  // tick count 0, far from midnight
    pr.m.interrupt(0x1A, set);
    const uint64_t start = pr.m.now_us();
    EXPECT_EQ(pr.run("C:\\TICKS.COM", " " + std::to_string(n)), n);
    const uint64_t took = pr.m.now_us() - start;
    EXPECT_GT(took, uint64_t((n - 1) * kTickUs));
    EXPECT_LE(took, uint64_t(n * kTickUs) + 1);
    EXPECT_EQ(pr.m.mem().rw(bda::kSeg, bda::kTicks), n);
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
