#include "machine/bios/video.h"

#include <gtest/gtest.h>

#include "machine/bios/bda.h"
#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/machine.h"

namespace machine {
namespace {

struct VideoTest : ::testing::Test {
  Machine m;
  TestFrontend fe{m};

  void int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    m.interrupt(0x10, r);
    last = r;
  }
  void tty(std::string_view s) {
    for (char c : s) int10(uint16_t(0x0E00 | uint8_t(c)));
  }
  Regs last;
};

TEST_F(VideoTest, DataAreaDescribesTheScreen) {
  Memory& mem = m.mem();
  EXPECT_EQ(mem.rw(bda::kSeg, bda::kColumns), 80);
  EXPECT_EQ(mem.rb(bda::kSeg, bda::kLastRow), 24);
  EXPECT_EQ(mem.rb(bda::kSeg, bda::kVideoMode), 3);
  EXPECT_EQ(mem.rb(bda::kSeg, bda::kActivePage), 0);
  m.pc().set_screen_size(132, 43);
  EXPECT_EQ(mem.rw(bda::kSeg, bda::kColumns), 132);
  EXPECT_EQ(mem.rb(bda::kSeg, bda::kLastRow), 42);
}

TEST_F(VideoTest, TeletypeWrapsFromTheLastColumnAndScrollsAtTheBottom) {
  int10(0x0200, 0, 0, 0x1800 | 78);  // row 25, column 79 (from 1)
  tty("ab");
  EXPECT_EQ(fe.cursor(), (TestFrontend::Pos{1, 25}));
  EXPECT_EQ(fe.row(23), std::string(78, ' ') + "ab");  // scrolled up by one
  EXPECT_EQ(fe.row(24), "");
  tty("c");
  EXPECT_EQ(fe.row(24), "c");
  EXPECT_EQ(fe.cursor(), (TestFrontend::Pos{2, 25}));
}

TEST_F(VideoTest, TeletypeControlCodes) {
  struct Case {
    const char* text;
    TestFrontend::Pos cursor;
    const char* row0;
    int beeps;
  };
  const Case cases[] = {
      {"abc\b", {3, 1}, "abc", 0},       // BS moves left, erases nothing
      {"\b\bx", {2, 1}, "x", 0},         // BS stops at column 1
      {"abc\rX", {2, 1}, "Xbc", 0},      // CR returns to column 1
      {"ab\nc", {4, 2}, "ab", 0},        // LF keeps the column
      {"a\ab", {3, 1}, "ab", 1},         // BEL rings and draws nothing
  };
  for (const Case& c : cases) {
    Machine m2;
    TestFrontend fe2(m2);
    for (const char* p = c.text; *p; ++p) {
      Regs r;
      r.ax = uint16_t(0x0E00 | uint8_t(*p));
      m2.interrupt(0x10, r);
    }
    EXPECT_EQ(fe2.cursor(), c.cursor) << c.text;
    EXPECT_EQ(fe2.row(0), c.row0) << c.text;
    EXPECT_EQ(fe2.beeps(), c.beeps) << c.text;
  }
}

TEST_F(VideoTest, CursorPositionAndShape) {
  int10(0x0200, 0, 0, 0x0A05);
  int10(0x0300);
  EXPECT_EQ(last.dx, 0x0A05);
  int10(0x0100, 0, 0x0007);  // block
  EXPECT_TRUE(m.pc().video().cursor_block());
  int10(0x0100, 0, 0x0607);  // underline
  EXPECT_FALSE(m.pc().video().cursor_block());
  int10(0x0300);
  EXPECT_EQ(last.cx, 0x0607);
  int10(0x0100, 0, 0x2000);  // hidden
  EXPECT_FALSE(m.pc().video().cursor_visible());
}

TEST_F(VideoTest, ScrollWindowAndClear) {
  tty("Abcd\r\nEfgh\r\nIjkl\r\nMnop");
  int10(0x0601, 0x1E00, 0x0001, 0x0302);  // rows 1-4, columns 2-3 up by one
  EXPECT_EQ(fe.row(0), "Afgd");
  EXPECT_EQ(fe.row(3), "M  p");
  EXPECT_EQ(fe.attr(3, 1), 0x1E);
  int10(0x0701, 0x0700, 0x0000, 0x0300);  // column 1 down by one
  EXPECT_EQ(fe.row(0), " fgd");
  EXPECT_EQ(fe.row(1), "Ajkh");
  int10(0x0600, 0x0700, 0x0000, 0x184F);  // clear
  EXPECT_EQ(fe.screen(), "");
}

// Rows kept for a terminal's scrollback: only what whole-screen scroll-ups
// of the shown page push off the top, oldest first.
TEST_F(VideoTest, RowsScrolledOffTheTopAreKept) {
  Video& v = m.pc().video();
  auto taken = [&] {
    std::string rows;
    for (const auto& row : v.take_scrolled_off()) {
      std::string text;
      for (size_t i = 0; i < row.size(); i += 2) text += char(row[i]);
      rows += text.substr(0, text.find_last_not_of(' ') + 1) + "|";
    }
    return rows;
  };
  tty("off\r\n");
  for (int i = 0; i < 25; ++i) tty("\n");
  EXPECT_EQ(taken(), "");  // nothing kept until asked for
  v.keep_scrolled_off(true);
  int10(0x0600, 0x0700, 0x0000, 0x184F);
  int10(0x0200, 0, 0, 0x0000);
  tty("r0\r\nr1\r\nr2");
  int10(0x0200, 0, 0, 0x1800);
  tty("\n\n");  // line feeds on the bottom row
  EXPECT_EQ(taken(), "r0|r1|");
  int10(0x0601, 0x0700, 0x0000, 0x174F);  // a window: all rows but the last
  int10(0x0601, 0x0700, 0x0001, 0x184F);  // a window: all columns but the first
  int10(0x0701, 0x0700, 0x0000, 0x184F);  // down
  int10(0x0600, 0x0700, 0x0000, 0x184F);  // clear
  int10(0x0003);  // mode set
  EXPECT_EQ(taken(), "");
  tty("m\r\n");
  int10(0x0602, 0x0700, 0x0000, 0x184F);  // the whole screen up by two
  EXPECT_EQ(taken(), "m||");
  for (size_t i = 0; i < Video::kMaxScrolledOff + 3; ++i) int10(0x0601, 0x0700, 0x0000, 0x184F);
  EXPECT_EQ(v.scrolled_off(), Video::kMaxScrolledOff);  // the oldest dropped
}

TEST_F(VideoTest, CharacterAndAttributeAtCursor) {
  int10(0x0200, 0, 0, 0x024E);  // row 3, column 79
  int10(0x0941, 0x001F, 4);     // 'A' in white on blue, 4 times, wrapping
  EXPECT_EQ(fe.row(2).substr(78), "AA");
  EXPECT_EQ(fe.row(3), "AA");
  EXPECT_EQ(fe.attr(3, 1), 0x1F);
  int10(0x0A42, 0, 1);  // 'B', attribute kept
  int10(0x0800);
  EXPECT_EQ(last.ax, 0x1F42);
  EXPECT_EQ(fe.cursor(), (TestFrontend::Pos{79, 3}));  // the cursor stays
  int10(0x0F00);
  EXPECT_EQ(last.al(), 3);
  EXPECT_EQ(last.ah(), 80);
}

TEST_F(VideoTest, OutOfRangeRequestsStayOnScreen) {
  int10(0x0200, 0, 0, 0xFFFF);  // far off screen: kept, drawn at the edge
  tty("x");
  int10(0x0200, 0, 0, 0x0000);
  int10(0x0941, 0x0007, 0xFFFF);  // more cells than the screen has
  int10(0x06FF, 0x0700, 0xFFFF, 0xFFFF);
  int10(0x0000 | 0x13);  // a graphics mode: text mode 3 instead
  EXPECT_EQ(m.mem().rb(bda::kSeg, bda::kVideoMode), 3);
  m.pc().set_screen_size(10000, 10000);
  EXPECT_LE(m.pc().video().cols() * m.pc().video().rows() * 2, int(Video::kBytes));
}

TEST_F(VideoTest, ResizeKeepsTheCursorRowVisible) {
  int10(0x0200, 0, 0, 0x1400);  // row 21
  tty("last");
  m.pc().set_screen_size(40, 10);
  EXPECT_EQ(fe.cursor(), (TestFrontend::Pos{5, 10}));
  EXPECT_EQ(fe.row(9), "last");
}

}  // namespace
}  // namespace machine
