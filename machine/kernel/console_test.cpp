#include <gtest/gtest.h>

#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/bios/bda.h"
#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/machine.h"

namespace machine {
namespace {

struct ConsoleTest : ::testing::Test {
  Machine m;
  TestFrontend fe{m};
  int breaks = 0;

  ConsoleTest() {
    // An INT 23h handler that counts and lets the program go on.
    m.set_vector(0x23, m.add_native([this](Regs& r) {
      ++breaks;
      r.set_flag(CF, false);
    }));
  }
  Regs call(uint8_t n, uint16_t ax, uint16_t dx = 0, uint16_t ds = 0, uint16_t cx = 0) {
    Regs r;
    r.ax = ax, r.dx = dx, r.ds = ds, r.cx = cx;
    m.interrupt(n, r);
    return r;
  }
  uint8_t dos(uint8_t ah, uint8_t dl = 0) { return call(0x21, uint16_t(ah << 8), dl).al(); }
};

TEST_F(ConsoleTest, CharacterInputEchoAndExtendedKeys) {
  fe.type("a\x1b[Ab\x03");
  EXPECT_EQ(dos(0x01), 'a');  // echoed
  EXPECT_EQ(dos(0x07), 0);    // Up: 0, then its scan code
  EXPECT_EQ(dos(0x01), 0x48);
  EXPECT_EQ(dos(0x07), 'b');  // not echoed
  EXPECT_EQ(dos(0x07), 0x03); // Ctrl-C is a plain key here
  EXPECT_EQ(fe.output(), "a");
  EXPECT_EQ(breaks, 0);
}

TEST_F(ConsoleTest, BreakCheckingFunctionsRaiseInt23AndGoOn) {
  fe.type("\x03x\x03y");
  EXPECT_EQ(dos(0x08), 'x');
  EXPECT_EQ(dos(0x01), 'y');
  EXPECT_EQ(breaks, 2);
  EXPECT_EQ(fe.output(), "^C\r\n^C\r\ny");
}

TEST_F(ConsoleTest, StringAndCharacterOutput) {
  m.mem().write(0x2000, 0x0100, "one\ttwo\r\n$rest", 15);
  call(0x21, 0x0900, 0x0100, 0x2000);
  dos(0x02, 'Z');
  dos(0x06, 0x07);
  EXPECT_EQ(fe.output(), "one\ttwo\r\nZ\a");  // the stream sees the tab as written
  EXPECT_EQ(fe.row(0), "one     two");         // the screen expands it
  EXPECT_EQ(fe.beeps(), 1);
}

TEST_F(ConsoleTest, BufferedInputEditing) {
  struct Case {
    const char* keys;
    uint8_t max;
    const char* text;
    const char* echo;
    int beeps;
  };
  const Case cases[] = {
      {"ab\x08" "c\r", 10, "ac", "ab\b \bc\r", 0},
      {"abcd\r", 3, "ab", "ab\a\a\r", 2},          // full: beep, only Enter goes in
      {"ab\x1b" "cd\r", 10, "cd", "ab\\\r\ncd\r", 0},  // Esc starts the line again
      {"a\x01\x08\r", 10, "a", "a^A\b \b\b \b\r", 0},  // ^A takes two columns
      {"\x1b[Da\r", 10, "a", "a\r", 0},              // extended keys edit nothing
      {"\x03z\r", 10, "z", "^C\r\nz\r", 0},
  };
  for (const Case& c : cases) {
    Machine m2;
    TestFrontend fe2(m2);
    m2.set_vector(0x23, m2.add_native([](Regs& r) { r.set_flag(CF, false); }));
    m2.mem().wb(0x2000, 0, c.max);
    fe2.type(c.keys);
    Regs r;
    r.ax = 0x0A00, r.ds = 0x2000, r.dx = 0;
    m2.interrupt(0x21, r);
    uint8_t n = m2.mem().rb(0x2000, 1);
    EXPECT_EQ(m2.mem().asciiz(0x2000, 2, n), c.text) << c.keys;
    EXPECT_EQ(m2.mem().rb(0x2000, uint16_t(2 + n)), '\r') << c.keys;
    EXPECT_EQ(fe2.output(), c.echo) << c.keys;
    EXPECT_EQ(fe2.beeps(), c.beeps) << c.keys;
  }
}

TEST_F(ConsoleTest, StatusDirectInputAndFlush) {
  EXPECT_EQ(dos(0x0B), 0x00);
  Regs r = call(0x21, 0x0600, 0xFF);
  EXPECT_TRUE(r.flag(ZF));
  fe.type("k");
  EXPECT_EQ(dos(0x0B), 0xFF);
  r = call(0x21, 0x0600, 0xFF);
  EXPECT_FALSE(r.flag(ZF));
  EXPECT_EQ(r.al(), 'k');
  m.pc().keyboard().push(0x1E61);  // typed ahead, dropped by the flush
  fe.type("q");
  EXPECT_EQ(call(0x21, 0x0C07).al(), 'q');
}

TEST_F(ConsoleTest, EndOfInput) {
  fe.type("x");
  EXPECT_FALSE(m.kernel().console().input_ended());
  EXPECT_EQ(dos(0x07), 'x');
  EXPECT_TRUE(m.kernel().console().input_ended());
  EXPECT_EQ(dos(0x07), 0x1A);
  EXPECT_EQ(call(0x16, 0x0000).ax, 0x2C1A);
  uint8_t buf[4];
  EXPECT_EQ(m.kernel().console().read(buf, 4), 0);
  // A program that keeps reading keys that can never come is stopped.
  EXPECT_THROW(for (int i = 0; i < 1000; ++i) dos(0x07), PowerOff);
  EXPECT_TRUE(m.powered_off());
}

TEST_F(ConsoleTest, CookedReadRestartsAfterBreak) {
  fe.type("ab\x03" "cd\r");
  uint8_t buf[16];
  int n = m.kernel().console().read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), "cd\r\n");
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(fe.output(), "ab^C\r\ncd\r\n");
}

TEST_F(ConsoleTest, BiosKeyboardServices) {
  EXPECT_TRUE(call(0x16, 0x0100).flag(ZF));
  fe.type("\x1b[2~w");
  Regs r = call(0x16, 0x0100);
  EXPECT_FALSE(r.flag(ZF));
  EXPECT_EQ(r.ax, 0x5200);
  EXPECT_EQ(call(0x16, 0x0000).ax, 0x5200);  // Ins, and the insert state flips
  EXPECT_EQ(call(0x16, 0x0200).al() & 0x80, 0x80);
  EXPECT_EQ(call(0x16, 0x1000).ax, 0x1177);
  EXPECT_EQ(call(0x16, 0x0500, 0, 0, 0x2E63).al(), 0);  // stuffed into the queue
  EXPECT_EQ(call(0x16, 0x0000).ax, 0x2E63);
}

TEST_F(ConsoleTest, TicksFollowMachineTime) {
  call(0x1A, 0x0100, 0, 0, 0);  // count from 0
  Regs r = call(0x1A, 0x0000);
  EXPECT_EQ(uint32_t(r.cx) << 16 | r.dx, 0u);
  call(0x15, 0x8600, 0x4240, 0, 0x000F);  // wait 1,000,000 us
  r = call(0x1A, 0x0000);
  EXPECT_EQ(uint32_t(r.cx) << 16 | r.dx, 18u);
  EXPECT_EQ(m.mem().rw(bda::kSeg, bda::kTicks), 18);
  // Midnight passes: the count starts again and the flag is read once.
  call(0x1A, 0x0100, 0x00AF, 0, 0x0018);  // 1800AFh: one tick before midnight
  call(0x15, 0x8600, 0x86A0, 0, 0x0001);  // wait 0.1 s
  r = call(0x1A, 0x0000);
  EXPECT_EQ(r.al(), 1);
  EXPECT_LT(uint32_t(r.cx) << 16 | r.dx, 3u);
  EXPECT_EQ(call(0x1A, 0x0000).al(), 0);
}

TEST_F(ConsoleTest, TimerTickIsDeliveredAsInt08) {
  int polls = 0;
  auto pending = [&] {
    for (int i = 0; i < 4096; ++i, ++polls)
      if (int n = m.pc().take_interrupt(); n >= 0) return n;
    return -1;
  };
  EXPECT_EQ(pending(), -1);
  m.wait_us(60000);
  EXPECT_EQ(pending(), 0x08);
  EXPECT_EQ(pending(), -1);  // once per tick
  int chained = 0;
  m.set_vector(0x1C, m.add_native([&](Regs&) { ++chained; }));
  call(0x08, 0);
  EXPECT_EQ(chained, 1);
}

TEST_F(ConsoleTest, SpeakerToneReachesTheFrontEnd) {
  Pc& pc = m.pc();
  uint16_t divisor = uint16_t(Timer::kPitHz / 900);
  pc.port_out(0x43, 0xB6);
  pc.port_out(0x42, uint8_t(divisor));
  pc.port_out(0x42, uint8_t(divisor >> 8));
  pc.port_out(0x61, uint8_t(pc.port_in(0x61) | 3));
  pc.port_out(0x61, uint8_t(pc.port_in(0x61) & ~3));
  ASSERT_EQ(fe.tones().size(), 2u);
  EXPECT_EQ(fe.tones()[0], 900u);
  EXPECT_EQ(fe.tones()[1], 0u);
  EXPECT_EQ(fe.beeps(), 1);
  EXPECT_EQ(pc.port_in(0x80), 0xFF);
}

}  // namespace
}  // namespace machine
