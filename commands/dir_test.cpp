// DIR and VOL through the real shell, over a prepared tree on drive D:.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "commands/dir.h"
#include "testing/scenario.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::HasSubstrTimes;

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;
using tessera_testing::stamp;

// Begins with its own line end, so a second listing in the same run can append it as it stands and
// get the empty line between the two.
const char kHeader[] = "\n Volume in drive D is FILES\n Volume Serial Number is 1234-ABCD\n";
// The same figure ends the listings of different trees, so the free space does not follow the
// files a test puts on the drive.
const char kFree[] = "       1,048,576 bytes free\n";

// D:\ README BIG.DAT ONE.TXT EMPTY.TXT SUB\ (A.TXT DEEP\ (B.TXT))
void make_tree(const Drives& d) {
  // Five minutes past midnight must show as 12:05a, not 0:05a. The name has no extension, which
  // leaves that column blank.
  d.put("README", "1234567", stamp(2000, 1, 1, 0, 5));
  d.put("BIG.DAT", "");
  // Gives the file seven digits of size, enough for two commas, without writing any contents.
  std::filesystem::resize_file(d.d / "BIG.DAT", 1234567);
  // Resizing sets the modification time to now, so the stamp has to come after it. Half past noon
  // must show as 12:30p.
  d.touch("BIG.DAT", stamp(2000, 1, 1, 12, 30));
  d.put("ONE.TXT", "x", stamp(2000, 1, 1, 13, 0));
  d.put("EMPTY.TXT", "");
  d.put("SUB/A.TXT", "hello");
  d.put("SUB/DEEP/B.TXT", "bb");
  // Creating an entry changes the time of the directory that holds it, so the directories are
  // stamped only after the files are in place. The listings then show them at the fixed 9:30a.
  d.mkdir("SUB/DEEP");
  d.mkdir("SUB");
  // The root gets a time of its own, which lets a listing of SUB prove that its ".." line carries
  // the parent's date and not SUB's.
  d.mkdir("", stamp(2023, 12, 31, 23, 59));
}

// The line end in front is the one that begins the output of a run. Together with the one in
// kHeader, the expected text starts with two.
std::string listing(const std::string& body) { return "\n" + std::string(kHeader) + body; }

// The summary counts files only: 1,234,567 + 0 + 1 + 7 makes 1,234,575 bytes in 4 files, with SUB
// left out. The root shows no dot entries.
TEST(Dir, NormalListingColumnsDatesAndSummary) {
  Drives d;
  make_tree(d);
  EXPECT_EQ(d.run("dir"), crlf(listing(
                              " Directory of D:\\\n"
                              "\n"
                              "BIG      DAT     1,234,567 01-01-00  12:30p\n"
                              "EMPTY    TXT             0 03-05-24   2:07p\n"
                              "ONE      TXT             1 01-01-00   1:00p\n"
                              "README                   7 01-01-00  12:05a\n"
                              "SUB          <DIR>         03-05-24   9:30a\n"
                              "        4 files      1,234,575 bytes\n") +
                          kFree));
  // A second listing is set off by an empty line; one file of one byte is
  // counted in the singular.
  d.put("SUB/DEEP/B.TXT", "b");
  // Both commands share one run, so the second header is plain kHeader without the line end that
  // listing() adds. Naming a single file lists its parent directory, but without the dot entries,
  // which do not match the name. The blank after "byte" keeps the line as wide as one with
  // "bytes".
  EXPECT_EQ(d.run("dir sub\\deep\ndir sub\\deep\\b.txt"),
            crlf(listing(" Directory of D:\\SUB\\DEEP\n"
                         "\n"
                         ".            <DIR>         03-05-24   9:30a\n"
                         "..           <DIR>         03-05-24   9:30a\n"
                         "B        TXT             1 03-05-24   2:07p\n"
                         "        1 file               1 byte \n") +
                 kFree + kHeader +
                 "\n"
                 " Directory of D:\\SUB\\DEEP\n"
                 "\n"
                 "B        TXT             1 03-05-24   2:07p\n"
                 "        1 file               1 byte \n" +
                 kFree));
}

// Each cell is 15 columns wide and keeps its trailing blanks, also at the end of a row; the
// brackets of a directory count towards the 15. "BIG.DAT" is therefore followed by 8 blanks and
// "[SUB]" by 10.
TEST(Dir, WideRowsOfFive) {
  Drives d;
  make_tree(d);
  // Five entries: the full row is followed by an empty line.
  EXPECT_EQ(d.run("dir /w"),
            crlf(listing(" Directory of D:\\\n\n"
                         "BIG.DAT        EMPTY.TXT      ONE.TXT        README         [SUB]          \n"
                         "\n"
                         "        4 files      1,234,575 bytes\n") +
                 kFree));
  // Seven, the dot entries among them: a row of five and a row of two.
  d.put("SUB/C.TXT", "");
  d.put("SUB/D.TXT", "");
  d.mkdir("SUB");
  // Dot entries and DEEP take up cells but not the summary, which counts three files of 5 + 0 + 0
  // bytes. The short last row has no empty line behind it.
  EXPECT_EQ(d.run("dir /w sub"),
            crlf(listing(" Directory of D:\\SUB\n\n"
                         "[.]            [..]           A.TXT          C.TXT          D.TXT          \n"
                         "[DEEP]         \n"
                         "        3 files              5 bytes\n") +
                 kFree));
}

// With /L the names found on the disk turn to lower case, while the path from the command line
// stays in capitals, hence D:\SUB\deep. The total adds the 5 and 2 bytes of the two directories,
// and the free space appears once, at the very end.
TEST(Dir, RecursiveLowerCaseWithTotals) {
  Drives d;
  make_tree(d);
  EXPECT_EQ(d.run("dir /s /l sub"), crlf(listing(
                                        " Directory of D:\\SUB\n"
                                        "\n"
                                        ".            <DIR>         03-05-24   9:30a\n"
                                        "..           <DIR>         12-31-23  11:59p\n"
                                        "a        txt             5 03-05-24   2:07p\n"
                                        "deep         <DIR>         03-05-24   9:30a\n"
                                        "        1 file               5 bytes\n"
                                        "\n"
                                        " Directory of D:\\SUB\\deep\n"
                                        "\n"
                                        ".            <DIR>         03-05-24   9:30a\n"
                                        "..           <DIR>         03-05-24   9:30a\n"
                                        "b        txt             2 03-05-24   2:07p\n"
                                        "        1 file               2 bytes\n"
                                        "\n"
                                        "\tTotal of D:\\SUB\n"
                                        "        2 files              7 bytes\n") +
                                    kFree));
}

// Bare output has neither header nor summary, and the dot entries are missing too. A name is
// padded to 13 columns; with /S the path goes in front and does not count, so A.TXT gets 8 blanks
// with or without it.
TEST(Dir, BareForms) {
  Drives d;
  make_tree(d);
  EXPECT_EQ(d.run("dir /b"),
            crlf("\nBIG.DAT      \nEMPTY.TXT    \nONE.TXT      \nREADME       \nSUB          \n"));
  // Recursive bare listings carry the path, also below a directory that is
  // not a root; below the root they descend only where directories match.
  EXPECT_EQ(d.run("dir /b /s sub"),
            crlf("\nD:\\SUB\\A.TXT        \nD:\\SUB\\DEEP         \nD:\\SUB\\DEEP\\B.TXT        \n"));
  // From the root the search enters SUB although SUB does not match *.TXT. DEEP does not match
  // either and lies below the root, so B.TXT is absent.
  EXPECT_EQ(d.run("dir /b /s *.txt"),
            crlf("\nD:\\EMPTY.TXT    \nD:\\ONE.TXT      \nD:\\SUB\\A.TXT        \n"));
}

// The CD prints its CHDIR line first in the same output. With just one directory listed, no "Total
// of" line follows.
TEST(Dir, RecursionOutsideARootNeedsMatchingDirectories) {
  Drives d;
  make_tree(d);
  // No directory matches *.TXT, so only SUB itself is listed.
  EXPECT_EQ(d.run("cd sub\ndir /s *.txt"),
            crlf("\nCHDIR: 'sub'" + listing(" Directory of D:\\SUB\n"
                                          "\n"
                                          "A        TXT             5 03-05-24   2:07p\n"
                                          "        1 file               5 bytes\n") +
                 kFree));
}

// With DIRCMD=/W in force, both a further /w and a /-w end in one name per line, while /+b /+w
// gives wide rows without header or summary. Errors quote the switch in the letter case it was
// typed in, also when it came from DIRCMD. VOL without a drive reports the current one, D.
TEST(Dir, OptionsAndFailures) {
  struct Case {
    const char* lines;
    const char* expected;
  } cases[] = {
      {"dir /a:h", "Option \"a\" cannot have an argument\n"},
      {"dir /o", "Invalid switch. - /o\n"},
      {"dir /wide", "Invalid switch. - /wide\n"},
      {"set DIRCMD=/W\ndir /w /b", "BIG.DAT      \nEMPTY.TXT    \nONE.TXT      \nREADME       \nSUB          \n"},
      {"set DIRCMD=/W\ndir /-w /b", "BIG.DAT      \nEMPTY.TXT    \nONE.TXT      \nREADME       \nSUB          \n"},
      {"set DIRCMD=/X\ndir", "Invalid switch. - /X\n"},
      {"dir /+b /+w sub", "[.]            [..]           A.TXT          [DEEP]         \n"},
      {"dir /b nothing.*", "File not found.\n"},
      {"dir q:", "Invalid drive specification.\n"},
      {"dir q:\\", "Invalid drive specification.\n"},
      {"dir 1:", "Invalid drive specification.\n"},
      {"vol abc", "Invalid parameter. - abc\n"},
      {"vol q:", "Invalid drive specification.\n"},
      {"vol", "\n Volume in drive D is FILES\n Volume Serial Number is 1234-ABCD\n"},
      {"vol c:", "\n Volume in drive C has no label\n Volume Serial Number is 0000-0001\n"},
  };
  Drives d;
  make_tree(d);
  // A DIRCMD set by one case does not reach the next: the listing after DIRCMD=/X works again. The
  // line end added here is the one that begins each run's output.
  for (const Case& c : cases) EXPECT_EQ(d.run(c.lines), crlf(std::string("\n") + c.expected)) << c.lines;
}

// Thirty names need one pause: 24 lines fill the first screen and the remaining 6 fit on the
// second. The keys for the run are passed in beforehand, as nobody is there to press one.
TEST(Dir, PausesEveryScreenful) {
  Drives d;
  // Starting at 100 keeps the numbers at three digits, so F129 is last in name order as well as in
  // number.
  for (int i = 0; i < 30; ++i) d.put("F" + std::to_string(100 + i), "");
  std::string out = d.run("dir /b /p", "xy");
  std::string pause = "Press any key to continue . . .\r\n";
  size_t first = out.find(pause);
  ASSERT_NE(first, std::string::npos) << out;
  // 24 lines of a 25-row screen, then the question, then the rest.
  EXPECT_EQ(std::count(out.begin(), out.begin() + first, '\n'), 1 + 24);
  // Exactly one pause, and the last file after it, show that the line count starts afresh once a
  // key is pressed.
  EXPECT_THAT(out, HasSubstrTimes(pause, 1));
  EXPECT_THAT(out, HasSubstr("F129"));
}

// The values sit on both sides of the first comma and of the 32-bit limit. The largest has 20
// digits and 6 commas, which with the closing NUL fills all 27 bytes of kThousandsSize.
TEST(FormatThousands, GroupsOfThree) {
  struct {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
               {4294967295u, "4,294,967,295"}, {6442450944u, "6,442,450,944"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (auto& c : cases) {
    char buf[kThousandsSize];
    EXPECT_STREQ(format_thousands(c.value, buf), c.text);
  }
}

}  // namespace
