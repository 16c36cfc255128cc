// Ctrl-C typed while a DOS program runs: DOS sees it at the program's next
// console call, or at any call with BREAK on, and raises INT 23h.
#include <gtest/gtest.h>

#include <string>

#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/kernel_calls.h"

namespace machine {
namespace {

// A shell-less machine that starts the build's test programs from drive C:.
class BreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MountOptions o;
    o.host_dir = TESSERA_DOSPROG_DIR;
    o.read_only = true;
    std::string err;
    ASSERT_TRUE(m.kernel().fs().mount('C', o, &err)) << err;
    FirstProcess p;
    p.program = "Z:\\COMMAND.COM";
    psp = m.kernel().start_first_process(p);
    ASSERT_NE(psp, 0);
  }

  Regs dos(uint16_t ax, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.dx = dx;
    m.interrupt(0x21, r);
    return r;
  }

  // Runs the program to its end; AH the kind of end and AL the code (4Dh).
  uint16_t run(const std::string& path, const std::string& tail) {
    Regs r = tessera_testing::exec_program(m, uint16_t(psp + 0x10), path, tail);
    EXPECT_FALSE(r.carry()) << path << " error " << r.ax;
    return dos(0x4D00).ax;
  }

  Machine m;
  TestFrontend fe{m};
  uint16_t psp = 0;
};

TEST_F(BreakTest, CtrlCTypedWhileAProgramRunsReachesDosAsBreakSays) {
  struct Case {
    const char* what;
    const char* tail;
    bool break_on;
    const char* typed;
    uint16_t end;  // 4Dh: AH 1 = ended by Ctrl-C
    bool key_left;
  } cases[] = {
      {"console calls see it", " C", false, "\x03", 0x0100, false},
      {"other calls only with BREAK on", " T", true, "\x03", 0x0100, false},
      {"other calls with BREAK off", " T", false, "\x03", 0x0000, true},
      {"a key typed before it keeps it back", " C", true, "a\x03", 0x0000, true},
      {"the program's own handler goes on, on its stack", " TH", true, "\x03", 0x0001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos(0x3301, c.break_on);
    fe.type(c.typed);
    EXPECT_EQ(run("C:\\BUSY.COM", c.tail), c.end);
    EXPECT_EQ(dos(0x5100).bx, psp);
    Keyboard& kbd = m.pc().keyboard();
    fe.poll_input(0);
    EXPECT_EQ(!kbd.empty(), c.key_left);
    while (!kbd.empty()) {  // whatever was left, in the order typed
      kbd.pop();
      fe.poll_input(0);
    }
  }
}

// A native caller (the shell) has no stack on the machine: a handler on the
// CPU then runs on the kernel's own, not at the top of segment 0.
TEST_F(BreakTest, HandlerOfANativeCallerRunsOnTheKernelStack) {
  // mov [cs:10h], ss; iret
  const uint8_t handler[] = {0x2E, 0x8C, 0x16, 0x10, 0x00, 0xCF};
  const uint16_t seg = 0x3000;
  m.mem().write(seg, 0, handler, sizeof handler);
  m.set_vector(0x23, {seg, 0});
  for (uint16_t off = 0xFFF0; off != 0; ++off) m.mem().wb(0, off, 0xA5);
  dos(0x3301, 1);
  m.pc().keyboard().push(key::kCtrlC);
  Regs r = dos(0x2C00);  // the call goes on after the handler
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(m.mem().rw(seg, 0x10), Kernel::kDataSeg);
  for (uint16_t off = 0xFFF0; off != 0; ++off) EXPECT_EQ(m.mem().rb(0, off), 0xA5) << off;
}

}  // namespace
}  // namespace machine
