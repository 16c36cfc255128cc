/*
 * Writes escape sequences through the kernel console and checks what they leave on the BIOS
 * screen. Output goes in by put(), and the tests then look at rows, attributes and the cursor on
 * page 0, or at the frontend's text stream. Keys travel the other way: fe.type() supplies them and
 * dos_key() fetches them through INT 21h, after redefinition.
 */
#include "machine/bios/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/screen_matchers.h"

using tessera_testing::StartsWith;

namespace machine {
namespace {

struct AnsiTest : ::testing::Test {
  Machine m;
  TestFrontend fe{m};

  // The driver starts disabled; without this the sequences would print as text.
  AnsiTest() { m.kernel().console().ansi().set_enabled(true); }
  void put(const std::string& s) {
    m.kernel().console().write(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
  }
  uint8_t attr(int row, int col) {
    Video& v = m.pc().video();
    // A cell is a character byte followed by its attribute, hence the + 1.
    return v.cells(0)[(row * v.cols() + col) * 2 + 1];
  }
  std::string cursor() {
    Video::Pos p = m.pc().video().cursor(0);
    return std::to_string(p.row) + "," + std::to_string(p.col);
  }
  // Function 07h reads without echo, so fetching keys leaves the screen alone.
  uint8_t dos_key() {
    Regs r;
    r.ax = 0x0700;
    m.interrupt(0x21, r);
    return r.al();
  }
};

// Each case begins with an absolute position, so they can share one machine. Sequences count from
// 1 and the cursor from 0: 10;10 is 9,9, then up 2, right 3, down 1, left 1 gives 8,11.
TEST_F(AnsiTest, CursorMovesSaveRestoreAndErasing) {
  struct {
    const char* what;
    std::string text, cursor;
  } cases[] = {
      {"position", "\x1b[5;10H", "4,9"},
      {"f and defaults", "\x1b[3;3f\x1b[H", "0,0"},
      {"relative moves", "\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[D", "8,11"},
      {"clamped at the edges", "\x1b[99;99H\x1b[5B\x1b[200C", "24,79"},
      {"save and restore", "\x1b[4;4H\x1b[s\x1b[20;1Hx\x1b[u", "3,3"},
      {"2J clears and homes", "\x1b[12;12Habc\x1b[2J", "0,0"},
  };
  for (const auto& t : cases) {
    put(t.text);
    EXPECT_EQ(cursor(), t.cursor) << t.what;
  }
  EXPECT_EQ(fe.row(11), "");

  put("\x1b[1;1Hone two\x1b[1;4H\x1b[K");
  EXPECT_EQ(fe.row(0), "one");
  put("\x1b[2;1Hline\x1b[3;1Hmore\x1b[2;3H\x1b[J");
  EXPECT_EQ(fe.row(1), "li");
  EXPECT_EQ(fe.row(2), "");
}

TEST_F(AnsiTest, ColoursAndAttributes) {
  put("\x1b[1;31ma\x1b[0mb\x1b[44;33;5mc\x1b[7md\x1b[0;8me\x1b[m\r\n");
  EXPECT_EQ(fe.row(0), "abcde");
  EXPECT_EQ(attr(0, 0), 0x0C);  // bright red
  EXPECT_EQ(attr(0, 1), 0x07);
  EXPECT_EQ(attr(0, 2), 0x96);  // blinking brown (yellow without bold) on blue
  EXPECT_EQ(attr(0, 3), 0xE1);  // reversed, the blink kept
  EXPECT_EQ(attr(0, 4), 0x00);  // concealed
  // The stream sees the text without the sequences.
  EXPECT_EQ(fe.output(), "abcde\r\n");
}

TEST_F(AnsiTest, BrokenAndUnknownSequencesDoNoHarm) {
  put("a\x1bxb\x1b[99zc\x1b[");
  put("2;1Hd");  // a sequence split over two writes
  EXPECT_EQ(fe.row(0), "a\x1bxbc");
  EXPECT_EQ(fe.row(1), "d");
  // Past 256 characters the sequence is skipped up to its H, which must not run: it would move the
  // cursor to row 0.
  put(std::string("\x1b[") + std::string(1000, '1') + "Hq");  // too long: dropped
  EXPECT_THAT(cursor(), StartsWith("1,"));
}

TEST_F(AnsiTest, WrapOffKeepsTheLastColumn) {
  // The a lands in column 78; b, c and d overwrite each other in column 79.
  put("\x1b[=7l\x1b[1;79Habcd\x1b[?7h");
  EXPECT_EQ(fe.row(0), std::string(78, ' ') + "ad");
  EXPECT_EQ(cursor(), "0,79");
  put("xy");
  EXPECT_EQ(fe.row(1), "y");
}

TEST_F(AnsiTest, KeyRedefinitionAndCursorReport) {
  put("\x1b[65;66p\x1b[0;59;\"dir\";13p");
  fe.type("A\x1bOPz");  // A, F1, z
  EXPECT_EQ(dos_key(), 'B');
  std::string typed;
  for (int i = 0; i < 4; ++i) typed += char(dos_key());
  EXPECT_EQ(typed, "dir\r");
  EXPECT_EQ(dos_key(), 'z');

  put("\x1b[65p");  // back to itself
  fe.type("A");
  EXPECT_EQ(dos_key(), 'A');

  put("\x1b[3;7H\x1b[6n");
  std::string report;
  for (int i = 0; i < 6; ++i) report += char(dos_key());
  EXPECT_EQ(report, "\x1b[3;7R");
}

TEST(AnsiOff, SequencesPassToTheScreenAsText) {
  Machine m;
  TestFrontend fe{m};
  std::string s = "\x1b[2Jx";
  m.kernel().console().write(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
  EXPECT_EQ(fe.row(0), "\x1b[2Jx");
}

}  // namespace
}  // namespace machine
