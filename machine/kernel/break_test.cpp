// Ctrl-C typed while a DOS program runs: DOS sees it at the program's next
// console call, or at any call with BREAK on, and raises INT 23h.
#include <gtest/gtest.h>

#include <string>

#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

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
    Memory& mm = m.mem();
    const uint16_t seg = uint16_t(psp + 0x10);
    mm.write_asciiz(seg, 0, path);
    mm.wb(seg, 0x100, uint8_t(tail.size()));
    mm.write(seg, 0x101, tail.data(), tail.size());
    mm.wb(seg, uint16_t(0x101 + tail.size()), '\r');
    const uint16_t block[7] = {0, 0x100, seg, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (int i = 0; i < 7; ++i) mm.ww(seg, uint16_t(0x200 + 2 * i), block[i]);
    Regs r;
    r.ax = 0x4B00;
    r.ds = r.es = seg;
    r.bx = 0x200;
    m.interrupt(0x21, r);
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

}  // namespace
}  // namespace machine
