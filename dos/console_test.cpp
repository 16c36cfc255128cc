/*
 * Exercises the console calls on an emulated machine and checks them from outside, through a front
 * end that sees the screen, cursor, keys and tones. Each test builds its own ShellMachine and
 * attaches the front end to it before the first console call.
 */
#include "dos/console.h"

#include <gtest/gtest.h>

#include "machine/frontends/test_frontend.h"
#include "testing/shell_machine.h"

namespace {

using machine::TestFrontend;
using tessera_testing::ShellMachine;

TEST(Console, CursorPositionsCountFromOne) {
  ShellMachine sm;
  TestFrontend fe(sm.m);
  const int cases[][2] = {{1, 1}, {80, 1}, {1, 25}, {80, 25}, {17, 9}};
  for (auto& c : cases) {
    cursor_set(c[0], c[1]);
    EXPECT_EQ(fe.cursor(), (TestFrontend::Pos{c[0], c[1]}));
    int x = 0, y = 0;
    cursor_get(&x, &y);
    EXPECT_EQ(x, c[0]);
    EXPECT_EQ(y, c[1]);
  }
  EXPECT_EQ(screen_columns(), 80);
  EXPECT_EQ(screen_last_row(), 24);
}

TEST(Console, WriteGoesToTheScreenAndClearBlanksIt) {
  ShellMachine sm;
  TestFrontend fe(sm.m);
  cursor_set(1, 3);
  con_write("Cancel batch file '%s'? ", "X.BAT");
  // Front-end rows count from 0, so cursor row 3 is row(2); the prompt's trailing blank does not
  // show in the row's text.
  EXPECT_EQ(fe.row(2), "Cancel batch file 'X.BAT'?");
  screen_clear();
  EXPECT_EQ(fe.screen(), "");
  EXPECT_EQ(fe.cursor(), (TestFrontend::Pos{1, 1}));
  EXPECT_EQ(fe.attr(24, 79), 0x07);
}

TEST(Console, KeysWithExtendedCodes) {
  ShellMachine sm;
  TestFrontend fe(sm.m);
  EXPECT_FALSE(kbd_ready());
  fe.type("a");
  fe.press(0x3F00);  // F5
  EXPECT_TRUE(kbd_ready());
  EXPECT_EQ(kbd_read(), 'a');
  EXPECT_EQ(kbd_read(), 0);
  // The scan code is the high byte of the pressed key 3F00h.
  EXPECT_EQ(kbd_read(), 0x3F);
  fe.type("y");
  EXPECT_EQ(kbd_read_echo(), 'y');
  EXPECT_EQ(fe.row(0), "y");
}

TEST(Console, BeepToneAndDelay) {
  ShellMachine sm;
  TestFrontend fe(sm.m);
  uint64_t t0 = sm.m.now_us();
  speaker_on(900);
  delay_ms(400);
  speaker_off();
  EXPECT_GE(sm.m.now_us() - t0, 400000u);
  ASSERT_EQ(fe.tones().size(), 2u);
  EXPECT_NEAR(double(fe.tones()[0]), 900.0, 2.0);
  // speaker_off shows up as a tone of 0 Hz.
  EXPECT_EQ(fe.tones()[1], 0u);
}

}  // namespace
