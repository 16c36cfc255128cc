// SORT through the binary: order, options, input from files and pipes, and
// input that is too much, too long or no ordinary text.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::EndsWith;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;
using namespace std::string_literals;

struct SortCase {
  const char* command;
  const char* screen;
  int errorlevel;
};

TEST(Sort, OrderAndOptions) {
  TempDir c;
  // Equal lines in upper case keep their order; accented letters go by the
  // country's upper case (\x84 is a with diaeresis, \x8E its capital).
  c.write("S.TXT", "pear\r\nApple\r\nbanana\r\n\x8E\r\napple\r\n\r\nBanana\r\n\x84x\r\nz");
  const SortCase cases[] = {
      {"sort < s.txt", "\r\nApple\r\napple\r\nbanana\r\nBanana\r\npear\r\nz\r\n\x8E\r\n\x84x\r\n", 0},
      {"sort /r s.txt", "\x84x\r\n\x8E\r\nz\r\npear\r\nbanana\r\nBanana\r\nApple\r\napple\r\n\r\n", 0},
      {"sort /+2 < s.txt", "\x8E\r\n\r\nz\r\nbanana\r\nBanana\r\npear\r\nApple\r\napple\r\n\x84x\r\n", 0},
      {"type s.txt | sort /R /+3 | find \"an\"", "banana\r\nBanana\r\n", 0},
  };
  for (const SortCase& t : cases) {
    auto r = run_utility(c, t.command, "", true);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
}

TEST(Sort, BadOptionsAndMissingFiles) {
  TempDir c;
  c.write("S.TXT", "b\r\na\r\n");
  const SortCase cases[] = {
      {"sort /x s.txt", "SORT: Invalid switch - /x\r\n", 1},
      {"sort /rr s.txt", "SORT: Invalid switch - /rr\r\n", 1},
      {"sort /+0 s.txt", "SORT: Invalid column - /+0\r\n", 1},
      {"sort /+ s.txt", "SORT: Invalid column - /+\r\n", 1},
      {"sort /+2x s.txt", "SORT: Invalid column - /+2x\r\n", 1},
      {"sort /+99999 s.txt", "SORT: Invalid column - /+99999\r\n", 1},
      {"sort none.txt", "SORT: File not found - none.txt\r\n", 1},
      {"sort s.txt s.txt", "SORT: Invalid parameter - s.txt\r\n", 1},
      {"sort /+9 s.txt", "b\r\na\r\n", 0},
  };
  for (const SortCase& t : cases) {
    auto r = run_utility(c, t.command);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
}

// Memory for at least 60 KB of the shortest lines; beyond what fits, and for
// a line longer than 65,520 characters, a message and nothing written.
TEST(Sort, LimitsEmptyAndBinaryInput) {
  TempDir c;
  std::string empties;
  for (int i = 0; i < 30720; ++i) empties += "\r\n";
  c.write("EMPTIES.TXT", empties);
  std::string many;
  for (int i = 59999; i >= 0; --i) many += std::to_string(100000 + i) + "\r\n";
  c.write("MANY.TXT", many);
  c.write("LONG.TXT", "a\r\n" + std::string(65521, 'x') + "\r\n");
  // The longest line taken: 65,520 characters, with CR LF or LF alone, or
  // the last line without one.
  const std::string longest(65520, 'z'), longest_y(65520, 'y');
  c.write("LONGEST.TXT", longest + "\r\n" + longest_y + "\nb\r\n" + longest);
  c.write("HUGE.TXT", std::string(600000, 'y') + "\r\n");
  c.write("BIN.DAT", "b\0\xff\r\na\0\r\n\x1A" "after"s);
  c.write("EMPTY.TXT", "");

  auto r = run_utility(c, "sort < empties.txt > out.txt\r\nfind /c /v \"\" out.txt");
  EXPECT_EQ(r.screen, "\r\n---------- OUT.TXT: 30720\r\n");
  EXPECT_EQ(r.errorlevel, 0);

  r = run_utility(c, "sort many.txt > out.txt");
  EXPECT_THAT(r.screen, StartsWith("SORT: Input too large to sort in the memory available ("));
  EXPECT_THAT(r.screen, EndsWith(" KB)\r\n"));
  EXPECT_EQ(c.read("OUT.TXT"), "");
  EXPECT_EQ(r.errorlevel, 1);

  r = run_utility(c, "sort long.txt > out.txt");
  EXPECT_EQ(r.screen, "SORT: Line too long to sort (more than 65,520 characters)\r\n");
  EXPECT_EQ(c.read("OUT.TXT"), "");
  EXPECT_EQ(r.errorlevel, 1);

  r = run_utility(c, "sort longest.txt > out.txt");
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.errorlevel, 0);
  EXPECT_EQ(c.read("OUT.TXT"), "b\r\n" + longest_y + "\r\n" + longest + "\r\n" + longest + "\r\n");

  r = run_utility(c, "sort huge.txt > out.txt");
  EXPECT_THAT(r.screen, StartsWith("SORT: Line too long to sort (more than 65,520 cha"));
  EXPECT_EQ(r.errorlevel, 1);

  r = run_utility(c, "sort bin.dat\r\nsort < empty.txt", "", true);
  EXPECT_EQ(r.screen, "a\0\r\nb\0\xff\r\n"s);
  EXPECT_EQ(r.errorlevel, 0);
}

}  // namespace
