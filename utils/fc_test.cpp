// FC through the binary: text differences with their resynchronisation,
// the text options, binary comparison, error levels.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;
using namespace std::string_literals;

// Each case is judged by its exact screen and its error level. The screen is a std::string because
// some expectations are joined at run time from pieces such as head or z.
struct FcCase {
  const char* command;
  std::string screen;
  int errorlevel;
};

void check(const TempDir& c, const FcCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    auto r = run_utility(c, cases[i].command, "", true);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the streamed
    // command tells which one failed.
    EXPECT_EQ(r.screen, cases[i].screen) << cases[i].command;
    EXPECT_EQ(r.errorlevel, cases[i].errorlevel) << cases[i].command;
  }
}

TEST(Fc, TextDifferencesAndResync) {
  TempDir c;
  c.write("A.TXT", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
  // Against A.TXT, 3 becomes X, new comes in before 6, and 8 is added with a bare LF, which the
  // expected screen shows as CR LF.
  c.write("B.TXT", "1\r\n2\r\nX\r\n4\r\n5\r\nnew\r\n6\r\n7\r\n8\n");
  // A.TXT without its last CR LF, which must still compare equal.
  c.write("C.TXT", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7");
  c.write("E.TXT", "");
  const std::string head = "Comparing files A.TXT and B.TXT\r\n";
  const FcCase cases[] = {
      {"fc a.txt c.txt", "Comparing files A.TXT and C.TXT\r\nFC: no differences encountered\r\n", 0},
      {"fc a.txt b.txt",
       head + "***** A.TXT\r\n2\r\n3\r\n4\r\n***** B.TXT\r\n2\r\nX\r\n4\r\n*****\r\n\r\n"
              "***** A.TXT\r\n5\r\n6\r\n***** B.TXT\r\n5\r\nnew\r\n6\r\n*****\r\n\r\n"
              "***** A.TXT\r\n7\r\n***** B.TXT\r\n7\r\n8\r\n*****\r\n\r\n",
       1},
      {"fc /n /a a.txt b.txt",
       head + "***** A.TXT\r\n    2:  2\r\n...\r\n    4:  4\r\n***** B.TXT\r\n    2:  2\r\n...\r\n"
              "    4:  4\r\n*****\r\n\r\n"
              "***** A.TXT\r\n    5:  5\r\n    6:  6\r\n***** B.TXT\r\n    5:  5\r\n...\r\n"
              "    7:  6\r\n*****\r\n\r\n"
              "***** A.TXT\r\n    7:  7\r\n***** B.TXT\r\n    8:  7\r\n    9:  8\r\n*****\r\n\r\n",
       1},
      {"fc e.txt a.txt",
       "Comparing files E.TXT and A.TXT\r\n***** E.TXT\r\n***** A.TXT\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"
       "6\r\n7\r\n*****\r\n\r\n",
       1},
  };
  check(c, cases, std::size(cases));
}

TEST(Fc, CaseWhiteSpaceAndWindow) {
  TempDir c;
  // Under /w the double blank, the blank at a line's end and the leading tab do not count; the
  // capitals still do unless /c is given too.
  c.write("A.TXT", "Some  Text\r\n\tend\r\n");
  c.write("B.TXT", "some text \r\nend\r\n");
  std::string a, b;
  for (int i = 0; i < 20; ++i) a += "a" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 20; ++i) b += "b" + std::to_string(i) + "\r\n";
  // Twenty unlike lines lie between same and tail1, too many for /lb10 to bridge.
  c.write("FAR1.TXT", "same\r\n" + a + "tail1\r\ntail2\r\n");
  c.write("FAR2.TXT", "same\r\n" + b + "tail1\r\ntail2\r\n");
  const FcCase cases[] = {
      {"fc /c /w a.txt b.txt", "Comparing files A.TXT and B.TXT\r\nFC: no differences encountered\r\n", 0},
      {"fc /w a.txt b.txt",
       "Comparing files A.TXT and B.TXT\r\n***** A.TXT\r\nSome  Text\r\n\tend\r\n***** B.TXT\r\n"
       "some text \r\nend\r\n*****\r\n\r\n",
       1},
      {"fc /lb10 far1.txt far2.txt",
       "Comparing files FAR1.TXT and FAR2.TXT\r\nResync failed.  Files are too different.\r\n",
       1},
  };
  check(c, cases, std::size(cases));
  // Within the default window the same files resynchronise at tail1.
  auto r = run_utility(c, "fc far1.txt far2.txt");
  EXPECT_THAT(r.screen, HasSubstr("a19\r\ntail1\r\n***** FAR2.TXT"));
  EXPECT_EQ(r.errorlevel, 1);
}

// Lines longer than the window's room come in pieces; the line before a
// difference is forgotten when two do not fit together.
TEST(Fc, OverlongLines) {
  TempDir c;
  // y and z make 80,000 characters together, so the expected block starts at z without y before
  // it.
  std::string y(40000, 'y'), z(40000, 'z'), big = "a\r\n" + std::string(70000, 'x') + "\r\n";
  c.write("L1.TXT", big + y + "\r\n" + z + "\r\nend\r\n");
  c.write("L2.TXT", big + y + "\r\nZ" + z.substr(1) + "\r\nend\r\n");
  const FcCase cases[] = {
      {"fc l1.txt l1.txt", "Comparing files L1.TXT and L1.TXT\r\nFC: no differences encountered\r\n", 0},
      {"fc l1.txt l2.txt",
       "Comparing files L1.TXT and L2.TXT\r\n***** L1.TXT\r\n" + z + "\r\nend\r\n***** L2.TXT\r\nZ" +
           z.substr(1) + "\r\nend\r\n*****\r\n\r\n",
       1},
  };
  check(c, cases, std::size(cases));
}

TEST(Fc, BinaryComparison) {
  TempDir c;
  // The s suffix keeps the zero bytes: a plain literal read as a C string would end at the first
  // one.
  c.write("X.BIN", "\x00\x01\x02\x03"s);
  c.write("Y.BIN", "\x00\xFF\x02\x03\x04"s);
  // This pair is compared without /b, yet its screen has the binary form: the offset, then both
  // bytes in hex.
  c.write("X.COM", "ab");
  c.write("Y.COM", "ac");
  std::string big(20000, 'q');
  c.write("BIG1.DAT", big);
  // BIG1.DAT is already written, so only BIG2.DAT gets the r. Offset 17000 is 4268 in hex; q and r
  // are 71 and 72.
  big[17000] = 'r';
  c.write("BIG2.DAT", big);
  const FcCase cases[] = {
      {"fc /b x.bin y.bin",
       "Comparing files X.BIN and Y.BIN\r\n00000001: 01 FF\r\nFC: Y.BIN longer than X.BIN\r\n", 1},
      {"fc x.com y.com", "Comparing files X.COM and Y.COM\r\n00000001: 62 63\r\n", 1},
      {"fc /b big1.dat big2.dat", "Comparing files BIG1.DAT and BIG2.DAT\r\n00004268: 71 72\r\n", 1},
      {"fc /b x.bin x.bin", "Comparing files X.BIN and X.BIN\r\nFC: no differences encountered\r\n", 0},
  };
  check(c, cases, std::size(cases));
}

TEST(Fc, ErrorsAndBadValues) {
  TempDir c;
  c.write("A.TXT", "a\r\n");
  // A.TXT exists, so the 255s come from the command line alone. A missing file gives 2, and both
  // stay apart from the 1 that means a difference.
  const FcCase cases[] = {
      {"fc a.txt", "FC: Two file names are needed\r\n", 255},
      {"fc a.txt a.txt a.txt", "FC: Two file names are needed\r\n", 255},
      {"fc /q a.txt a.txt", "FC: Invalid switch - /q\r\n", 255},
      {"fc /lb0 a.txt a.txt", "FC: Invalid value - /lb0\r\n", 255},
      {"fc /lb1001 a.txt a.txt", "FC: Invalid value - /lb1001\r\n", 255},
      {"fc /0 a.txt a.txt", "FC: Invalid value - /0\r\n", 255},
      {"fc /101 a.txt a.txt", "FC: Invalid value - /101\r\n", 255},
      {"fc a.txt none.txt", "FC: File not found - NONE.TXT\r\n", 2},
  };
  check(c, cases, std::size(cases));
}

}  // namespace
