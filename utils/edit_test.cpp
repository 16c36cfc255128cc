// EDIT through the binary: keys typed from a script change the file as a
// user expects, bad command lines and files give their error levels, and a
// save that fails leaves the old file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::run_utility;
using tessera_testing::TempDir;

// Runs EDIT on files in temporary directories, with its keys fed from a script, and judges it
// mostly by the host file it leaves behind. The usual round is to write the file, run the command
// with its keys, then read the file back and compare error level and screen. The key constants
// join into scripts that must end EDIT themselves, by quitting and by answering its question if
// changes are unsaved. The failing saves need a read-only drive or a host limit, so they start
// tessera directly.
const char kThree[] = "one\r\ntwo\r\nthree\r\n";
// The bytes a terminal sends: escape sequences for the cursor keys, control characters for the
// commands (0x13 is Ctrl-S, 0x11 Ctrl-Q). They are std::string so that + joins them with literals
// on either side.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kEnd = "\x1b[F",
                  kHome = "\x1b[H", kDel = "\x1b[3~", kIns = "\x1b[2~", kPgDn = "\x1b[6~",
                  kF3 = "\x1bOR", kSave = "\x13", kQuit = "\x11", kCut = "\x19", kPaste = "\x15",
                  kFind = "\x06", kSaveAs = "\x17", kBack = "\x7f";

// The texts are std::string because one row holds a zero byte, which would end a C string early.
struct EditCase {
  const char* what;
  std::string before, keys, after;
};

TEST(Edit, KeysChangeTheFileAsTyped) {
  // In "find in any case", the search passes over the match under the cursor: AB leads to "xab",
  // where 1 is typed, and F3 goes on to the third line for the 2. In "page down", the CR LF after
  // "three" opens an empty fourth line, so the dot lands there and gets no line end.
  const EditCase cases[] = {
      {"type at a line end", kThree, kDown + kEnd + "!" + kSave + kQuit, "one\r\ntwo!\r\nthree\r\n"},
      {"enter splits a line", kThree, kRight + "\r" + kSave + kQuit, "o\r\nne\r\ntwo\r\nthree\r\n"},
      {"backspace joins lines", kThree, kDown + kBack + kSave + kQuit, "onetwo\r\nthree\r\n"},
      {"del at a line end joins", kThree, kEnd + kDel + kSave + kQuit, "onetwo\r\nthree\r\n"},
      {"overwrite", kThree, kIns + "AB" + kSave + kQuit, "ABe\r\ntwo\r\nthree\r\n"},
      {"up keeps the column", kThree, kDown + kDown + kEnd + kUp + kUp + "<" + kSave + kQuit,
       "one<\r\ntwo\r\nthree\r\n"},
      {"cut and paste a line", kThree, kCut + kDown + kPaste + kSave + kQuit,
       "two\r\none\r\nthree\r\n"},
      {"cuts in a row paste together", kThree, kCut + kCut + kPaste + kPaste + kSave + kQuit,
       "one\r\ntwo\r\none\r\ntwo\r\nthree\r\n"},
      {"find in any case, then again", "ab\r\nxab\r\nab\r\n",
       kFind + "AB\r" + "1" + kF3 + "2" + kSave + kQuit, "ab\r\nx1ab\r\n2ab\r\n"},
      {"page down to the last line", kThree, kPgDn + kEnd + "." + kSave + kQuit,
       "one\r\ntwo\r\nthree\r\n."},
      {"a file without CR gets CR LF", "a\nb", kDown + kEnd + "c" + kSave + kQuit, "a\r\nbc"},
      {"quit asks, Y saves", kThree, "x" + kQuit + "y", "xone\r\ntwo\r\nthree\r\n"},
      {"quit asks, N drops", kThree, "x" + kQuit + "n", kThree},
      {"quit asks, Esc goes on", kThree, "x" + kQuit + "\x1b" + kHome + "y" + kSave + kQuit,
       "yxone\r\ntwo\r\nthree\r\n"},
      {"binary bytes stay", std::string("a\0\xff\x1a\r\n", 6), kSave + kQuit,
       std::string("a\0\xff\x1a\r\n", 6)},
  };
  for (const EditCase& t : cases) {
    TempDir c;
    c.write("A.TXT", t.before);
    auto r = run_utility(c, "edit a.txt", t.keys);
    EXPECT_EQ(c.read("A.TXT"), t.after) << t.what;
    EXPECT_EQ(r.errorlevel, 0) << t.what;
    // The save comes before the quit in many rows, so the file can be right although EDIT never
    // ended.
    EXPECT_FALSE(r.timed_out) << t.what;
  }
}

TEST(Edit, NewFilesAndSaveAs) {
  TempDir c;
  // Enter opens a second, empty line, hence the CR LF after "hi"; the "x" saved further down has
  // no Enter and gets none.
  run_utility(c, "edit new.txt", "hi\r" + kSave + kQuit);
  EXPECT_EQ(c.read("NEW.TXT"), "hi\r\n");

  // Save as asks for the name (the old one stands ready to be edited).
  c.write("A.TXT", "text\r\n");
  // One backspace for each of the five characters of the old name, A.TXT.
  std::string erase(5, '\x7f');
  run_utility(c, "edit a.txt", "more " + kSaveAs + erase + "b.txt\r" + kQuit);
  EXPECT_EQ(c.read("A.TXT"), "text\r\n");
  EXPECT_EQ(c.read("B.TXT"), "more text\r\n");

  // Without a name, a save asks for one.
  run_utility(c, "edit", "x" + kSave + "c.txt\r" + kQuit);
  EXPECT_EQ(c.read("C.TXT"), "x");
}

TEST(Edit, LargeFilesUpToTheLimitAndAMessageBeyond) {
  TempDir c;
  std::string line(99, 'x');
  std::string big;
  while (big.size() < 61000) big += line + "\r\n";
  c.write("BIG.TXT", big);
  auto r = run_utility(c, "edit big.txt", kPgDn + "+" + kSave + kQuit);
  EXPECT_EQ(r.errorlevel, 0);
  std::string expected = big;
  expected.insert(101 * 23, "+");  // the first column of the line a page down
  EXPECT_EQ(c.read("BIG.TXT"), expected);

  std::string huge(70000, 'y');
  c.write("HUGE.TXT", huge);
  // The script still holds a save: if EDIT opened a shortened text after all, the file on disk
  // would change and the last check would fail.
  r = run_utility(c, "edit huge.txt", kSave + kQuit);
  EXPECT_EQ(r.errorlevel, 2);
  EXPECT_EQ(r.screen, "EDIT: File too large to edit (at most 65,520 bytes)\r\n");
  EXPECT_EQ(c.read("HUGE.TXT"), huge);
}

TEST(Edit, BadCommandLinesAndPaths) {
  TempDir c;
  struct {
    const char* command;
    const char* message;
    int errorlevel;
  } cases[] = {
      {"edit /x", "EDIT: Invalid switch - /x\r\n", 1},
      {"edit a.txt b.txt", "EDIT: Too many parameters\r\n", 1},
      {"edit nodir\\a.txt", "EDIT: Path not found - NODIR\\A.TXT\r\n", 2},
  };
  // Errors go to standard error: the screen shows them past the redirection.
  for (const auto& t : cases) {
    auto r = run_utility(c, std::string(t.command) + " > out.txt");
    EXPECT_EQ(r.screen, t.message) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
    EXPECT_EQ(c.read("OUT.TXT"), "") << t.command;
  }
  auto help = run_utility(c, "edit /?");
  EXPECT_THAT(help.screen, HasSubstr("EDIT [drive:][path]filename"));
  EXPECT_EQ(help.errorlevel, 0);
}

// The old file stays whole and no temporary file is left when a save fails:
// on a read-only drive, and when the host refuses to let the file grow.
TEST(Edit, FailedSaveKeepsTheOldFile) {
  TempDir c, x;
  x.write("A.TXT", "old text\r\n");
  // The failed save leaves the text modified, so quitting asks and the final "n" drops the change.
  auto ro = run_tessera({"--drive", "C=" + c.path(), "--drive", "X=" + x.path() + ",ro", "/C",
                         "EDIT X:\\A.TXT"},
                        "new " + kSave + kQuit + "n");
  EXPECT_FALSE(ro.timed_out);
  EXPECT_EQ(x.read("A.TXT"), "old text\r\n");

  TempDir full;
  full.write("A.TXT", "old text\r\n");
  std::string keys(6000, 'x');
  keys += kSave + kQuit + "n";
  // The key file lies in the other directory, because the loop at the end accepts only A.TXT and
  // TESSERA.LOG beside the saved file.
  c.write("KEYS", keys);
  // Ignoring XFSZ carries over exec, so a write past the limit fails with an error instead of
  // killing tessera. Four blocks are 2,048 or 4,096 bytes, depending on the shell's block size;
  // the new text of 6,010 bytes exceeds both. With exec, the status checked below is tessera's
  // own.
  std::string cmd = "trap '' XFSZ; ulimit -f 4; exec " + std::string(TESSERA_BIN) +
                    " --drive C=" + full.path() + " /C 'EDIT A.TXT' < " + (c / "KEYS") +
                    " > /dev/null";
  ASSERT_EQ(system(("sh -c \"" + cmd + "\"").c_str()), 0);
  EXPECT_EQ(full.read("A.TXT"), "old text\r\n");
  for (const auto& d : {x.path(), full.path()})
    for (const auto& e : std::filesystem::directory_iterator(d))
      EXPECT_TRUE(e.path().filename() == "A.TXT" || e.path().filename() == "TESSERA.LOG")
          << e.path();
}

}  // namespace
