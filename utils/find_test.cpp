// FIND through the binary: options, headers, standard input, error levels
// and input that is no ordinary text.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;
using namespace std::string_literals;

// Runs FIND on small files in a temporary directory and compares the whole screen and the error
// level: 0 when a line was selected, 1 when none was, 2 after an error. Tables of commands cover
// the options and the messages, each table sharing one set of files that its commands only read.
// Input with zero bytes or very long lines has a test of its own, since these C strings cannot
// hold a zero byte.
struct FindCase {
  const char* command;
  const char* screen;
  int errorlevel;
};

TEST(Find, OptionsHeadersAndErrorLevels) {
  TempDir c;
  // Five lines, the last without a line end; FIND still prints it with CR LF, as it does the line
  // of B.TXT that ends in a bare LF.
  c.write("A.TXT", "hello world\r\nfoo\r\nHELLO again\r\n\x84l\x94\r\nlast hello");
  c.write("B.TXT", "x hello\n");
  // An empty search text matches no line, so it gives level 1 alone and all five lines with /V.
  // Numbers from /N are places in the file: /V with "o" leaves [3] and [4], as the capital O does
  // not count. Standard input gets no header.
  const FindCase cases[] = {
      {"find \"hello\" a.txt", "\r\n---------- A.TXT\r\nhello world\r\nlast hello\r\n", 0},
      {"find /i /n \"hello\" a.txt",
       "\r\n---------- A.TXT\r\n[1]hello world\r\n[3]HELLO again\r\n[5]last hello\r\n", 0},
      {"find /v /n \"o\" a.txt", "\r\n---------- A.TXT\r\n[3]HELLO again\r\n[4]\x84l\x94\r\n", 0},
      {"find /c \"hello\" a.txt b.txt", "\r\n---------- A.TXT: 2\r\n\r\n---------- B.TXT: 1\r\n", 0},
      {"find/c/v \"\" a.txt", "\r\n---------- A.TXT: 5\r\n", 0},
      {"find \"\" a.txt", "\r\n---------- A.TXT\r\n", 1},
      {"find \"nothing\" a.txt", "\r\n---------- A.TXT\r\n", 1},
      {"find /i \"\x8El\x99\" a.txt", "\r\n---------- A.TXT\r\n\x84l\x94\r\n", 0},
      {"find \"x \"\"q\" a.txt", "\r\n---------- A.TXT\r\n", 1},
      {"find \"HELLO\" *.txt", "\r\n---------- A.TXT\r\nHELLO again\r\n\r\n---------- B.TXT\r\n", 0},
      {"type a.txt | find /c \"o\"", "3\r\n", 0},
      {"find \"lo\" < b.txt", "x hello\r\n", 0},
  };
  for (const FindCase& t : cases) {
    auto r = run_utility(c, t.command, "", true);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
}

TEST(Find, ErrorsGiveLevelTwoAndTheOtherFilesStillRun) {
  TempDir c;
  c.write("A.TXT", "one\r\n");
  // An error outweighs a match: A.TXT is still searched and printed, yet the level is 2. Switches
  // may follow each other as /c/v, but /cv is refused as one unknown switch.
  const FindCase cases[] = {
      {"find \"one\" none.txt a.txt",
       "FIND: File not found - NONE.TXT\r\n\r\n---------- A.TXT\r\none\r\n", 2},
      {"find \"one\" *.doc", "FIND: File not found - *.DOC\r\n", 2},
      {"find \"one\" nodir\\a.txt", "FIND: Path not found - NODIR\\A.TXT\r\n", 2},
      {"find one a.txt", "FIND: Parameter format not correct\r\n", 2},
      {"find", "FIND: Parameter format not correct\r\n", 2},
      {"find /q \"one\" a.txt", "FIND: Invalid switch - /q\r\n", 2},
      {"find /cv \"one\" a.txt", "FIND: Invalid switch - /cv\r\n", 2},
  };
  for (const FindCase& t : cases) {
    auto r = run_utility(c, t.command);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
  auto help = run_utility(c, "find /?");
  EXPECT_THAT(help.screen, HasSubstr("FIND [/V] [/C] [/N] [/I]"));
  EXPECT_EQ(help.errorlevel, 0);
}

// Binary bytes pass through, text ends at a Ctrl-Z, and a line longer than
// the buffer is searched in pieces without a hang or a lost byte.
TEST(Find, BinaryEmptyAndOverlongInput) {
  TempDir c;
  // The s suffix keeps the bytes behind the zero. The second line ends at the 0x1A, so " key
  // after" must not show.
  c.write("BIN.DAT", "a\0b key\xff\r\n\x01\x02 key\x1A key after"s);
  c.write("EMPTY.TXT", "");
  std::string line(100000, 'x');
  // The key sits at 99,990, beyond the first piece of 65,520 characters. Only the second piece,
  // the last 34,480 characters, is therefore printed, under its line's number 2.
  line.replace(99990, 3, "key");
  c.write("LONG.TXT", "key first\r\n" + line + "\r\nlast\r\n");

  auto bin = run_utility(c, "find /n \"key\" bin.dat", "", true);
  EXPECT_EQ(bin.screen, "\r\n---------- BIN.DAT\r\n[1]a\0b key\xff\r\n[2]\x01\x02 key\r\n"s);
  EXPECT_EQ(bin.errorlevel, 0);

  // Two commands in one run; the level checked is that of the second, which finds nothing and
  // prints nothing.
  auto empty = run_utility(c, "find /c \"x\" empty.txt\r\nfind \"x\" < empty.txt");
  EXPECT_EQ(empty.screen, "\r\n---------- EMPTY.TXT: 0\r\n");
  EXPECT_EQ(empty.errorlevel, 1);

  // /C counts lines, however many pieces one takes.
  auto pieces = run_utility(c, "find /n \"key\" long.txt > out.txt\r\nfind /c /v \"\" long.txt");
  EXPECT_EQ(pieces.screen, "\r\n---------- LONG.TXT: 3\r\n");
  EXPECT_EQ(c.read("OUT.TXT"), "\r\n---------- LONG.TXT\r\n[1]key first\r\n[2]" +
                                   line.substr(65520) + "\r\n");

  // Around the piece size: 65,520 characters is one piece, one more is two.
  for (size_t n : {65519, 65520, 65521, 131040, 131041}) {
    // 131,040 is exactly two pieces and one more character needs a third. Every piece of the
    // second line holds an "f", so a count of pieces would show more than 1 from 65,521 on.
    c.write("EDGE.TXT", std::string(n, 'e') + "\r\n" + std::string(n, 'f') + "\n");
    // The same text goes through a pipe and then straight from the file, so both ways of reading
    // meet the piece edges.
    auto edge = run_utility(c, "type edge.txt | find /c /v \"\"\r\nfind /c \"f\" edge.txt");
    EXPECT_EQ(edge.screen, "2\r\n\r\n---------- EDGE.TXT: 1\r\n") << n;
  }
}

}  // namespace
