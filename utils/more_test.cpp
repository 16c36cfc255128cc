// MORE through the binary: pages of the screen's height, keys from the
// keyboard while standard input is a pipe, wrapped lines, files and errors.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;

const std::string kPrompt = "-- More --\r          \r";

std::string numbers(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += std::to_string(i) + "\r\n";
  return s;
}

// 25 rows: 24 lines and the prompt. Space shows a page, Enter a line, Q ends.
TEST(More, PagesAndKeysFromTheKeyboard) {
  TempDir c;
  c.write("N.TXT", numbers(1, 60));
  auto r = run_utility(c, "type n.txt | more", " \rq");
  EXPECT_EQ(r.screen, numbers(1, 24) + kPrompt + numbers(25, 48) + kPrompt + numbers(49, 49) +
                          kPrompt);
  EXPECT_EQ(r.errorlevel, 0);

  // The keyboard's input at its end: the rest passes unpaged, nothing hangs.
  c.write("LONG.TXT", numbers(1, 3000));
  r = run_utility(c, "more < long.txt");
  EXPECT_EQ(r.screen, numbers(1, 24) + kPrompt + numbers(25, 3000));
  EXPECT_EQ(r.errorlevel, 0);
}

// A line as wide as the screen takes two rows (the cursor wraps, then the
// line end moves it again); a tab runs to the next multiple of 8.
TEST(More, RowsAsTheCursorMoves) {
  TempDir c;
  std::string wide(80, 'w'), text;
  for (int i = 0; i < 13; ++i) text += wide + "\r\n";
  c.write("W.TXT", text);
  c.write("T.TXT", std::string(10, '\t') + "x\r\n" + numbers(1, 30));
  auto r = run_utility(c, "more w.txt", "  ");
  std::string page;
  for (int i = 0; i < 12; ++i) page += wide + "\r\n";
  EXPECT_EQ(r.screen, page + kPrompt + wide + "\r\n");

  r = run_utility(c, "more t.txt", " ");
  EXPECT_EQ(r.screen, std::string(10, '\t') + "x\r\n" + numbers(1, 22) + kPrompt + numbers(23, 30));
}

TEST(More, FilesRedirectionAndErrors) {
  TempDir c;
  c.write("A.TXT", "a1\r\na2");
  c.write("B.TXT", "b1\n");
  c.write("N.TXT", numbers(1, 60));
  auto r = run_utility(c, "more a.txt b.txt");
  EXPECT_EQ(r.screen, "a1\r\na2\r\nb1\r\n");
  EXPECT_EQ(r.errorlevel, 0);

  // Output that is not the screen passes through unpaged.
  r = run_utility(c, "more < n.txt > out.txt");
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(c.read("OUT.TXT"), numbers(1, 60));

  r = run_utility(c, "more a.txt none.txt");
  EXPECT_EQ(r.screen, "a1\r\na2\r\nMORE: File not found - none.txt\r\n");
  EXPECT_EQ(r.errorlevel, 1);
  r = run_utility(c, "more /x a.txt");
  EXPECT_EQ(r.screen, "MORE: Invalid switch - /x\r\n");
  EXPECT_EQ(r.errorlevel, 1);
}

// A Ctrl-C typed at MORE reaches DOS (at the prompt or at the next output):
// the program ends and the batch file asks whether to go on.
TEST(More, CtrlCEndsTheProgram) {
  TempDir c;
  c.write("N.TXT", numbers(1, 60));
  auto r = run_utility(c, "type n.txt | more\r\necho not reached", " \x03y");
  EXPECT_THAT(r.screen, StartsWith(numbers(1, 24) + kPrompt));
  EXPECT_THAT(r.screen, HasSubstr("^C"));
  EXPECT_THAT(r.screen, Not(HasSubstr("49\r\n")));
  EXPECT_THAT(r.screen, Not(HasSubstr("not reached")));
  EXPECT_FALSE(r.timed_out);
}

}  // namespace
