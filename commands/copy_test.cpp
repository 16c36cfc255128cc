// COPY: the wildcard name rules, and copies through the real shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "commands/copy.h"
#include "testing/scenario.h"

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;

// Name and extension are filled separately, each against its own half of the found name. In X?Y.*
// with ABC.TXT, ? takes the B at its own position and * takes TXT, giving XBY.TXT. In A*.? with
// XYZ, * takes YZ from the second position on, and ? finds no extension, which leaves AYZ and the
// dot.
TEST(CopyNames, WildcardDestinations) {
  struct {
    const char* pattern;
    const char* found;
    const char* name;
  } cases[] = {
      {"B.TXT", "A.TXT", "B.TXT"},           // no wildcard: as it stands
      {"*.BAK", "README.TXT", "README.BAK"},
      {"X?Y.*", "ABC.TXT", "XBY.TXT"},
      {"C:\\OUT\\*.*", "A.TXT", "C:\\OUT\\A.TXT"},
      {"??????????.*", "AB.C", "AB.C"},      // ? past the found name drops out
      {"*", "A.TXT", "A."},                  // empty extension keeps its dot
      {"A*.?", "XYZ", "AYZ."},
  };
  for (auto& c : cases) {
    // The caller owns the returned string, so each round frees it once the comparison is done.
    char* got = dest_name_for(c.pattern, c.found);
    EXPECT_STREQ(got, c.name) << c.pattern << " " << c.found;
    free(got);
  }
  // Five bytes hold four characters and the terminator, so LONGER must come out as LONG.
  char part[5];
  fill_wildcards("*", "LONGER", part, sizeof part);
  EXPECT_STREQ(part, "LONG");  // the room bounds the part
}

// One run of the shell: lines may hold several commands separated by \n, and keys are the answers
// waiting for its questions. expected is written with bare \n, which run_cases turns into the
// screen's line ends.
struct Case {
  const char* what;
  const char* lines;
  const char* keys;
  const char* expected;  // the screen after the leading empty line
};

// Compares the whole screen, so an unexpected question or message fails the case as surely as a
// missing one. A mismatch doesn't end the test, and what tells which case it was.
void run_cases(const Drives& d, const Case& c) {
  EXPECT_EQ(d.run(c.lines, c.keys), crlf(std::string("\n") + c.expected)) << c.what;
}

// The cases share one set of drives and build on each other, so their order matters: C.TXT from
// the first copy is the third match of *.txt further down.
TEST(Copy, SingleFilesDirectoriesAndWildcards) {
  Drives d;
  d.put("A.TXT", "alpha\r\n");
  d.put("B.TXT", "beta\r\n");
  d.put("SUB/KEEP", "");
  run_cases(d, {"file to file", "copy a.txt c.txt", "", "a.txt => D:\\C.TXT\n"});
  run_cases(d, {"into a directory", "copy a.txt sub", "", "a.txt => D:\\SUB\\a.txt\n"});
  run_cases(d, {"a directory's file into the current one", "copy sub\\keep", "",
                "sub\\keep => .\\keep\n"});
  // The star takes the found name while the typed .txt keeps its lower case, hence A.txt on the
  // left; the destination is shown in full and in capitals.
  run_cases(d, {"wildcard to wildcard", "copy *.txt *.bak", "",
                "A.txt => D:\\A.BAK\nB.txt => D:\\B.BAK\nC.txt => D:\\C.BAK\n"});
  run_cases(d, {"a device asks no overwrite question", "copy a.txt nul", "", "a.txt => D:\\NUL\n"});
  EXPECT_EQ(d.read("C.TXT"), "alpha\r\n");
  EXPECT_EQ(d.read("SUB/A.TXT"), "alpha\r\n");
  EXPECT_EQ(d.read("B.BAK"), "beta\r\n");
  EXPECT_TRUE(d.exists("KEEP"));
}

// On the screen, => marks the file that starts a destination and =>> one that is appended to it.
TEST(Copy, Concatenations) {
  Drives d;
  d.put("A", "a1\r\n");
  d.put("B", "b2\r\n");
  d.put("C", "c3\r\n");
  run_cases(d, {"A+B+C D", "copy a+b+c d", "", "a => D:\\D\nb =>> D:\\D\nc =>> D:\\D\n"});
  EXPECT_EQ(d.read("D"), "a1\r\nb2\r\nc3\r\n");
  // Without a destination the chain's first file is the target itself, so a gets no line of its
  // own and only b is appended.
  run_cases(d, {"A+B appends to A", "copy a + b", "", "b =>> .\\a\n"});
  EXPECT_EQ(d.read("A"), "a1\r\nb2\r\n");
  // C exists, yet no line for it follows: the copy ends at the first name that matches nothing.
  run_cases(d, {"*.T+C ALL", "copy x.* + c all", "", "File not found. - x.*\n"});
  // A chain in the last group: every group goes into the current directory.
  d.mkdir("SUB");
  run_cases(d, {"A B+C", "cd sub\ncopy ..\\a ..\\b+..\\c", "",
                "CHDIR: 'sub'\n..\\a => .\\a\n..\\b => .\\b\n..\\c =>> .\\b\n"});
  // Only A was changed by the earlier cases, so B and C still hold their first content here.
  EXPECT_EQ(d.read("SUB/B"), "b2\r\nc3\r\n");
}

TEST(Copy, OverwriteQuestion) {
  Drives d;
  d.put("A.TXT", "a");
  d.put("B.TXT", "b");
  d.put("C.TXT", "c");
  d.put("OUT/B.TXT", "old b");
  d.put("OUT/C.TXT", "old c");
  // OUT has no A.TXT yet, so A is copied without a question. The only key refuses B, and with no
  // key left the question for C ends the copy.
  run_cases(d, {"No skips, then the next match", "copy *.txt out", "n",
                "A.txt => D:\\OUT\\A.txt\nOverwrite D:\\OUT\\B.txt (Yes/No/All)?n\b\n"
                "Overwrite D:\\OUT\\C.txt (Yes/No/All)?\n"});
  EXPECT_EQ(d.read("OUT/B.TXT"), "old b");
  // A is asked about this time because the case before put it into OUT. The y covers A alone; the
  // a covers B and each later match, so C gets no question.
  run_cases(d, {"Yes, then All", "copy *.txt out", "ya",
                "Overwrite D:\\OUT\\A.txt (Yes/No/All)?y\b\nA.txt => D:\\OUT\\A.txt\n"
                "Overwrite D:\\OUT\\B.txt (Yes/No/All)?a\b\nB.txt => D:\\OUT\\B.txt\n"
                "C.txt => D:\\OUT\\C.txt\n"});
  EXPECT_EQ(d.read("OUT/C.TXT"), "c");
  // A creates ALL.TXT, and B then meets the file just written. The y is spent on B, so the
  // question for C ends the run.
  run_cases(d, {"every match into one file asks from the second on", "copy *.txt all.txt", "y",
                "A.txt => D:\\ALL.TXT\nOverwrite D:\\ALL.TXT (Yes/No/All)?y\b\n"
                "B.txt => D:\\ALL.TXT\nOverwrite D:\\ALL.TXT (Yes/No/All)?\n"});
  run_cases(d, {"/Y does not ask", "copy /y a.txt out\\b.txt", "", "a.txt => D:\\OUT\\B.TXT\n"});
  // The second /Y undoes the first, and the n leaves OUT\B.TXT as the case before wrote it.
  run_cases(d, {"/Y twice asks again", "copy /y /y a.txt out\\b.txt", "n",
                "Overwrite D:\\OUT\\B.TXT (Yes/No/All)?n\b\n"});
  run_cases(d, {"/-Y asks", "copy /-y c.txt out\\b.txt", "y",
                "Overwrite D:\\OUT\\B.TXT (Yes/No/All)?y\b\nc.txt => D:\\OUT\\B.TXT\n"});
  EXPECT_EQ(d.read("OUT/B.TXT"), "c");
}

TEST(Copy, TextBinaryAndTheConsole) {
  Drives d;
  // The length is passed because the text holds a NUL: x, CR, LF, y, Ctrl-Z, z, NUL and w make 8
  // bytes. Built from the bare literal, the string would end after z.
  d.put("Z.DAT", std::string("x\r\ny\x1Az\0w", 8));
  run_cases(d, {"binary by default", "copy z.dat b.dat", "", "z.dat => D:\\B.DAT\n"});
  EXPECT_EQ(d.read("B.DAT"), std::string("x\r\ny\x1Az\0w", 8));
  run_cases(d, {"text stops at Ctrl-Z and ends with one", "copy /a z.dat a.dat", "",
                "z.dat => D:\\A.DAT\n"});
  EXPECT_EQ(d.read("A.DAT"), "x\r\ny\x1A");
  run_cases(d, {"a trailing /A applies from the first name", "copy z.dat t.dat /a", "",
                "z.dat => D:\\T.DAT\n"});
  EXPECT_EQ(d.read("T.DAT"), "x\r\ny\x1A");
  // Ctrl-Z followed by Enter ends the console input. Each Enter arrives as \r and is stored as CR
  // LF.
  run_cases(d, {"CON is read as text, without a Ctrl-Z written", "copy con k.txt",
                "one\rtwo\r\x1A\r", "con => D:\\K.TXT\none\ntwo\n^Z\n"});
  EXPECT_EQ(d.read("K.TXT"), "one\r\ntwo\r\n");
  run_cases(d, {"CON with /A", "copy /a con l.txt", "hi\r\x1A\r",
                "con => D:\\L.TXT\nhi\n^Z\n"});
  EXPECT_EQ(d.read("L.TXT"), "hi\r\n\x1A");
}

// However the destination names the source, the source keeps its content.
TEST(Copy, NeverOntoItself) {
  Drives d;
  d.put("A.TXT", "precious");
  // SUB has to exist for the relative form sub\..\a.txt below.
  d.put("SUB/X", "");
  const Case cases[] = {
      {"same name", "copy a.txt a.txt", "", "Cannot copy \"D:\\A.TXT\" to itself\n"},
      {"other case", "copy A.TXT a.txt", "", "Cannot copy \"D:\\A.TXT\" to itself\n"},
      {"into its own directory", "copy a.txt", "", "Cannot copy \".\\a.txt\" to itself\n"},
      {"relative form", "copy a.txt sub\\..\\a.txt", "",
       "Cannot copy \"D:\\SUB\\..\\A.TXT\" to itself\n"},
      {"canonical form", "copy a.txt D:\\A.TXT", "", "Cannot copy \"D:\\A.TXT\" to itself\n"},
      {"wildcard into a file among the matches", "copy *.txt a.txt", "",
       "Cannot copy \"D:\\A.TXT\" to itself\n"},
      {"a chain that holds the destination", "copy a.txt+a.txt", "",
       "Cannot copy \".\\a.txt\" to itself\n"},
  };
  // The content is checked after each case, so a damaged A.TXT is pinned to the command that did
  // it.
  for (const Case& c : cases) {
    run_cases(d, c);
    EXPECT_EQ(d.read("A.TXT"), "precious") << c.what;
  }
}

TEST(Copy, CommandLineErrorsAndFailedFiles) {
  Drives d;
  d.put("A", "a");
  d.put("RO", "r");
  // The content goes in first; the file loses its write permission only afterwards.
  chmod((d.d / "RO").c_str(), 0444);
  const Case cases[] = {
      {"+ first", "copy + a", "", "The concatenation character '+' cannot lead the arguments.\n"},
      {"+ last", "copy a b +", "", "The concatenation character '+' cannot trail the arguments.\n"},
      {"no names", "copy", "", "Nothing to do.\n"},
      {"only options", "copy /v /y", "", "Nothing to do.\n"},
      {"unknown option", "copy /x a b", "", "Invalid switch. - /x\n"},
      {"option with a value", "copy /y:1 a b", "", "Option \"y\" cannot have an argument\n"},
      {"missing source", "copy nothing b", "", "File not found. - nothing\n"},
      {"read-only destination", "copy a ro", "y",
       "Overwrite D:\\RO (Yes/No/All)?y\b\nUnable to open file 'D:\\RO'\n"},
      {"missing directory", "copy a none\\b", "", "Unable to open file 'D:\\NONE\\B'\n"},
      {"unknown drive", "copy a q:\\b", "", "Invalid drive specification.\n"},
      {"unknown drive, relative name", "copy a q:b", "", "Invalid drive specification.\n"},
  };
  for (const Case& c : cases) run_cases(d, c);
  EXPECT_EQ(d.read("RO"), "r");
  // Several refused command lines name b as their destination, so B would exist if one of them had
  // copied before reporting its error.
  EXPECT_FALSE(d.exists("B"));
}

}  // namespace
