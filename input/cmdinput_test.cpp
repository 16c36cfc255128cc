// The line editor on the machine's screen: keys in, the line, the screen rows
// and the cursor out.
#include "input/cmdinput.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/console.h"
#include "dos/dosapi.h"
#include "input/history.h"
#include "rtl/stdio.h"
#include "shell/misc.h"
#include "shell/shell.h"
#include "testing/keys.h"
#include "testing/probe_frontend.h"
#include "testing/shell_machine.h"

namespace {

using tessera_testing::ProbeFrontend;
using tessera_testing::type_keys;
using Pos = machine::TestFrontend::Pos;

struct Editor {
  tessera_testing::ShellMachine sm{tessera_testing::ShellMachine::with_messages()};
  ProbeFrontend fe{sm.m};
  char buf[257];

  explicit Editor(int cols = 80, int rows = 25, Pos start = {1, 1}) {
    sm.m.pc().video().reset(cols, rows);
    shell_globals = {};
    echo_flag = 0;
    history_clear();
    cursor_set(start.col, start.row);
  }
  ~Editor() {
    history_clear();
    rtl::clearerr(rtl::std_in);
  }
  // One line: the keys up to and including the first Enter.
  std::string line(const std::string& keys) {
    fe.seen.clear();
    type_keys(fe, keys);
    edit_line(buf, 256);
    return buf;
  }
  // Keys without an Enter: the screen rows as they left them are kept in
  // held(), then an Enter ends the line.
  void edit(const std::string& keys) {
    fe.seen.clear();
    fe.then_type = "\r";
    type_keys(fe, keys);
    edit_line(buf, 256);
  }
  const std::string& held(int r) const { return fe.held.at(size_t(r)); }
  // Where the cursor stood before the last key read (the Enter).
  ProbeFrontend::Seen before_enter() const { return fe.seen.back(); }
};

TEST(LineEditor, KeysOnOneRow) {
  struct {
    const char* keys;
    const char* line;
    const char* row;
    Pos cursor;  // before the Enter
    int beeps;
  } cases[] = {
      {"abc\r", "abc", "abc", {4, 1}, 0},
      {"abd{Left}c\r", "abcd", "abcd", {4, 1}, 0},
      {"abcd{Left}{Left}{BS}\r", "acd", "acd", {2, 1}, 0},
      {"abc{BS}\r", "ab", "ab", {3, 1}, 0},
      {"abcd{Home}{Del}\r", "bcd", "bcd", {1, 1}, 0},
      {"abcd{Left}{Del}\r", "abc", "abc", {4, 1}, 0},
      {"abc{Home}{End}d\r", "abcd", "abcd", {5, 1}, 0},
      {"abcd{Home}{Ins}XY\r", "XYcd", "XYcd", {3, 1}, 0},
      {"ab{Home}{Ins}{Ins}X\r", "Xab", "Xab", {2, 1}, 0},
      {"abc{Esc}x\r", "x", "x", {2, 1}, 0},
      // With echo off, Ctrl-C also turns it on and shows the prompt.
      {"abc{CtrlC}y\r", "y", "C:\\>y", {6, 1}, 0},
      // Keys that have nothing to do are silent; undefined keys beep.
      {"{BS}{Left}{Home}{Del}a{Right}{End}\r", "a", "a", {2, 1}, 0},
      {"a{F1}{PgUp}\x01\x1f b\r", "a b", "a b", {4, 1}, 4},
      {"ab{Left}{Tab}\r", "ab", "ab", {2, 1}, 1},
      // Characters above 127 are text too.
      {"\x82t\xFF\r", "\x82t\xFF", "\x82t\xFF", {4, 1}, 0},
  };
  for (auto& c : cases) {
    Editor e;
    EXPECT_EQ(e.line(c.keys), c.line) << c.keys;
    EXPECT_EQ(e.fe.row(0), c.row) << c.keys;
    EXPECT_EQ(e.before_enter().cursor, c.cursor) << c.keys;
    EXPECT_EQ(e.fe.beeps(), c.beeps) << c.keys;
    EXPECT_EQ(e.fe.cursor(), (Pos{1, 2})) << c.keys;  // Enter ends the row
  }
}

TEST(LineEditor, InsertModeShowsTheNormalCursorOverwriteTheBlock) {
  Editor e;
  e.line("a{Ins}b{Ins}c\r");
  ASSERT_EQ(e.fe.seen.size(), 6u);
  const bool block[] = {false, false, true, true, false, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.fe.seen[size_t(i)].block, block[i]) << i;
  EXPECT_FALSE(e.sm.m.pc().video().cursor_block());
  // Each line starts in insert mode.
  EXPECT_EQ(e.line("{Ins}\r"), "");
  EXPECT_EQ(e.line("xy{Home}z\r"), "zxy");
}

TEST(LineEditor, FullBufferBeepsAlsoWhenOverwriting) {
  Editor e;
  std::string full(254, 'a');
  EXPECT_EQ(e.line(full + "b{Home}{Ins}c{Ins}d\r"), full);
  EXPECT_EQ(e.fe.beeps(), 3);
}

TEST(LineEditor, WrapsAcrossRows) {
  Editor e(80, 25, {75, 1});
  EXPECT_EQ(e.line("abcdefghij{Left}{Left}{Left}{Left}{Left}{Right}\r"), "abcdefghij");
  EXPECT_EQ(e.fe.row(0), std::string(74, ' ') + "abcdef");
  EXPECT_EQ(e.fe.row(1), "ghij");
  // From column 1 of the second row Left goes to the last column above, and
  // Right comes back.
  EXPECT_EQ(e.fe.seen[10].cursor, (Pos{5, 2}));
  EXPECT_EQ(e.fe.seen[14].cursor, (Pos{1, 2}));
  EXPECT_EQ(e.fe.seen[15].cursor, (Pos{80, 1}));
  EXPECT_EQ(e.fe.seen[16].cursor, (Pos{1, 2}));
}

TEST(LineEditor, InsertingAcrossTheWrap) {
  Editor e(80, 25, {78, 1});
  EXPECT_EQ(e.line("abcd{Home}{Del}xy{BS}\r"), "xbcd");
  EXPECT_EQ(e.fe.row(0), std::string(77, ' ') + "xbc");
  EXPECT_EQ(e.fe.row(1), "d");
  EXPECT_EQ(e.before_enter().cursor, (Pos{79, 1}));
}

TEST(LineEditor, BackspaceAtTheStartOfARow) {
  Editor e(80, 25, {79, 1});
  EXPECT_EQ(e.line("abc{BS}{BS}z\r"), "az");
  EXPECT_EQ(e.fe.row(0), std::string(78, ' ') + "az");
  EXPECT_EQ(e.fe.row(1), "");
}

TEST(LineEditor, TextOnTheBottomRowFollowsTheScroll) {
  struct {
    int typed;
    Pos home;  // where Home puts the cursor afterwards
  } cases[] = {{5, {75, 25}}, {6, {75, 24}}, {90, {75, 23}}, {253, {75, 21}}};
  for (auto& c : cases) {
    Editor e(80, 25, {75, 25});
    std::string text(size_t(c.typed), 'x');
    for (int i = 0; i < c.typed; ++i) text[size_t(i)] = char('a' + i % 26);
    e.edit(text + "{Home}Q{Home}");
    EXPECT_EQ(e.fe.seen[size_t(c.typed) + 1].cursor, c.home) << c.typed;
    // Q may have scrolled the screen once more; the second Home follows.
    Pos home = e.fe.seen.back().cursor;
    EXPECT_EQ(home.col, 75) << c.typed;
    EXPECT_EQ(e.held(home.row - 1).substr(74, 3), ("Q" + text).substr(0, 3)) << c.typed;
  }
}

TEST(LineEditor, HistoryRecall) {
  Editor e;
  for (const char* l : {"one\r", "two\r", "three\r"}) e.line(l);
  EXPECT_EQ(e.line("\r"), "");  // an empty line is not stored
  EXPECT_EQ(e.line("{Up}{Up}{Down}\r"), "three");
  EXPECT_EQ(e.line("{Up}{Up}{Up}{Up}{Up}{Up}\r"), "one");
  EXPECT_EQ(e.line("{Up}{Down}{Down}\r"), "");
  // Entered lines were stored again: one two three three one. Recalling a
  // shorter line blanks the longer one on the screen.
  cursor_set(1, 10);
  EXPECT_EQ(e.line("{Up}{Up}{Up}{Up}\r"), "two");
  EXPECT_EQ(e.fe.row(9), "two");
}

TEST(LineEditor, RecalledLongLineOnTheBottomRow) {
  Editor e(20, 5, {1, 1});
  std::string lng(45, 'L');
  e.line(lng + "\r");
  cursor_set(3, 5);
  e.edit("{Up}{Home}X");
  EXPECT_EQ(e.held(2), "  XLLLLLLLLLLLLLLLLL");
  EXPECT_EQ(e.before_enter().cursor, (Pos{4, 3}));
}

TEST(LineEditor, TabCompletesAndASecondTabLists) {
  Editor e;
  e.sm.c.write("ABC.TXT", "");
  e.sm.c.write("ABD.TXT", "");
  EXPECT_EQ(e.line("type abc{Tab}\r"), "type abc.txt ");
  EXPECT_EQ(e.fe.row(0), "type abc.txt");
  EXPECT_EQ(e.line("dir a{Tab}{Tab}x\r"), "dir abx");
  EXPECT_EQ(e.fe.row(1), "dir ab");
  EXPECT_EQ(e.fe.row(2), "ABC.TXT       ABD.TXT");
  EXPECT_EQ(e.fe.row(3), "C:\\>dir abx");
  // A completion shorter than the word leaves nothing behind on the screen.
  EXPECT_EQ(e.line("type a*.t{Tab}\r"), "type ab");
  EXPECT_EQ(e.fe.row(4), "type ab");
  EXPECT_EQ(e.before_enter().cursor, (Pos{8, 5}));
}

TEST(LineEditor, CtrlCWithEchoOffTurnsItOnAndShowsThePrompt) {
  Editor e;
  EXPECT_EQ(e.line("ab{CtrlC}cd\r"), "cd");
  EXPECT_EQ(echo_flag, 1);
  EXPECT_EQ(e.fe.row(0), "C:\\>cd");
}

TEST(LineEditor, ABreakPendingAtEntryActsAsCtrlCWithoutTakingAKey) {
  Editor e;
  e.edit("ab");
  cursor_set(3, 1);  // back behind the text, as it stood before its Enter
  break_seen = 1;
  EXPECT_EQ(e.line("x\r"), "x");  // the first key typed is kept
  EXPECT_EQ(break_seen, 0);
  EXPECT_EQ(echo_flag, 1);  // as Ctrl-C: echo back on, the prompt shown
  EXPECT_EQ(e.fe.row(0), "abC:\\>x");  // behind the text of the call before
}

TEST(LineEditor, TheEndOfInputEndsTheLineTypedSoFar) {
  struct {
    const char* keys;
    const char* line;
    Pos cursor;  // after the call
  } cases[] = {
      {"", "", {1, 1}},
      {"ab", "ab", {1, 2}},  // entered as if by Enter
      {"ab{Left}c", "acb", {1, 2}},
  };
  for (auto& c : cases) {
    Editor e;
    type_keys(e.fe, c.keys);
    edit_line(e.buf, 256);
    EXPECT_EQ(std::string(e.buf), c.line) << c.keys;
    EXPECT_TRUE(rtl::feof(rtl::std_in)) << c.keys;
    EXPECT_EQ(e.fe.row(0), c.line) << c.keys;
    EXPECT_EQ(e.fe.cursor(), c.cursor) << c.keys;
  }
}

TEST(LineEditor, ReadsAFileOnStandardInputToItsEnd) {
  Editor e;
  e.sm.c.write("KEYS.TXT", "dir\r");
  int fd = dos_open("C:\\KEYS.TXT", DOS_READ);
  ASSERT_GE(fd, 0);
  int saved = dos_dup(0);
  ASSERT_EQ(dos_dup2(fd, 0), 0);
  EXPECT_EQ(e.line(""), "dir");
  EXPECT_FALSE(rtl::feof(rtl::std_in));
  EXPECT_EQ(e.line(""), "");  // the end of the file is the end of the input
  EXPECT_TRUE(rtl::feof(rtl::std_in));
  dos_dup2(saved, 0);
  dos_close(saved);
  dos_close(fd);
}

TEST(LineEditor, TinyScreensKeepTheCursorOnTheScreen) {
  struct {
    int cols, rows;
    const char* keys;
  } cases[] = {
      {20, 1, "abcdefghijklmnopqrstuvwxyz0123456789{Home}X{End}{BS}{Left}{Del}\r"},
      {20, 1, "abcdefghijklmnopqrstuvwxyz0123456789{Esc}\r"},
      {1, 1, "abc{Home}x{Left}{Right}{BS}{End}\r"},
      {20, 3, "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz{Up}{Home}{Ins}q\r"},
  };
  for (auto& c : cases) {
    Editor e(c.cols, c.rows, {1, c.rows});
    e.line(c.keys);
    for (auto& s : e.fe.seen) {
      EXPECT_GE(s.cursor.col, 1);
      EXPECT_LE(s.cursor.col, c.cols);
      EXPECT_GE(s.cursor.row, 1);
      EXPECT_LE(s.cursor.row, c.rows);
    }
  }
}

}  // namespace
