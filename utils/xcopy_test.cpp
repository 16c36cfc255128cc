// XCOPY through the binary: files and trees, the questions, dates kept, and
// the error levels of what cannot be copied.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::run_utility;
using tessera_testing::TempDir;

// The expected screens and counts below depend on this set: with /s the whole of SRC gives 4 files
// and SRC\SUB gives 2, while src\*.txt without /s gives only A.TXT. Adding a file here changes
// those texts.
void tree(const TempDir& c) {
  c.write("SRC/A.TXT", "aaa");
  c.write("SRC/B.DAT", std::string(200000, 'b'));  // several blocks
  c.write("SRC/SUB/C.TXT", "ccc");
  c.write("SRC/SUB/DEEP/D.TXT", "ddd");
  // Made by hand because c.write only makes directories on the way to a file; SRC must exist by
  // now, so this stays after the writes.
  mkdir((c / "SRC/EMPTY").c_str(), 0755);
}

TEST(Xcopy, FilesAndTrees) {
  TempDir c;
  tree(c);
  // Set well in the past, so a copy stamped with the current time would fail the st_mtime check.
  struct utimbuf old = {981173106, 981173106};  // 2001-02-03 04:05:06
  utime((c / "SRC/SUB/C.TXT").c_str(), &old);

  auto s = run_utility(c, "xcopy src dst /s /v");
  EXPECT_EQ(s.screen,
            "C:\\SRC\\A.TXT\r\nC:\\SRC\\B.DAT\r\nC:\\SRC\\SUB\\C.TXT\r\nC:\\SRC\\SUB\\DEEP\\D.TXT\r\n"
            "4 File(s) copied\r\n");
  EXPECT_EQ(s.errorlevel, 0);
  EXPECT_EQ(c.read("DST/B.DAT"), c.read("SRC/B.DAT"));
  EXPECT_EQ(c.read("DST/SUB/DEEP/D.TXT"), "ddd");
  EXPECT_FALSE(c.exists("DST/EMPTY"));
  struct stat st;
  // ASSERT rather than EXPECT, since st holds nothing usable if stat fails.
  ASSERT_EQ(stat((c / "DST/SUB/C.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, old.modtime);

  // The contents of SUB land directly in E, so DEEP becomes E/DEEP and not E/SUB/DEEP.
  auto e = run_utility(c, "xcopy src\\sub e\\ /e");
  EXPECT_EQ(e.screen, "C:\\SRC\\SUB\\C.TXT\r\nC:\\SRC\\SUB\\DEEP\\D.TXT\r\n2 File(s) copied\r\n");
  EXPECT_TRUE(c.exists("E/DEEP/D.TXT"));
  // /e keeps the empty directory that /s left out above.
  run_utility(c, "xcopy src x /e");
  EXPECT_TRUE(c.exists("X/EMPTY"));

  // One named file onto a new name; a pattern into the current directory.
  auto one = run_utility(c, "xcopy src\\a.txt new.txt\r\nxcopy src\\*.txt");
  EXPECT_EQ(one.screen, "C:\\SRC\\A.TXT\r\n1 File(s) copied\r\nC:\\SRC\\A.TXT\r\n1 File(s) copied\r\n");
  EXPECT_EQ(c.read("NEW.TXT"), "aaa");
  EXPECT_EQ(c.read("A.TXT"), "aaa");
}

TEST(Xcopy, QuestionsForEachFileAndForOverwriting) {
  TempDir c;
  tree(c);
  c.write("DST/A.TXT", "old");
  c.write("DST/B.DAT", "old");
  // /P asks for each file; an existing one is asked about again (/-Y).
  auto p = run_utility(c, "xcopy src\\*.* dst /p", "yyn");
  // The keys go in order: y takes A.TXT, y overwrites it, n skips B.DAT. A refused file gets no
  // overwrite question, so three keys are enough.
  EXPECT_EQ(p.screen,
            "C:\\SRC\\A.TXT (Y/N)? Y\r\nOverwrite C:\\DST\\A.TXT (Yes/No/All)? Y\r\n"
            "C:\\SRC\\B.DAT (Y/N)? N\r\n1 File(s) copied\r\n");
  EXPECT_EQ(c.read("DST/A.TXT"), "aaa");
  EXPECT_EQ(c.read("DST/B.DAT"), "old");

  // The run above replaced A.TXT, so the old text is put back to show that N keeps it.
  c.write("DST/A.TXT", "old");
  auto n = run_utility(c, "xcopy src\\*.* dst", "n");
  EXPECT_EQ(n.screen, "Overwrite C:\\DST\\A.TXT (Yes/No/All)? N\r\n"
                      "Overwrite C:\\DST\\B.DAT (Yes/No/All)? N\r\n0 File(s) copied\r\n");
  EXPECT_EQ(c.read("DST/A.TXT"), "old");
  // Declining every file is not an error, even with 0 copied.
  EXPECT_EQ(n.errorlevel, 0);

  // One "a" answers for A.TXT and for the files after it, so B.DAT, still "old" until now, is
  // replaced without a question.
  auto all = run_utility(c, "xcopy src\\*.* dst /-y", "a");
  EXPECT_EQ(all.screen, "Overwrite C:\\DST\\A.TXT (Yes/No/All)? A\r\nC:\\SRC\\A.TXT\r\n"
                        "C:\\SRC\\B.DAT\r\n2 File(s) copied\r\n");
  EXPECT_EQ(c.read("DST/B.DAT"), c.read("SRC/B.DAT"));

  c.write("DST/A.TXT", "old");
  auto y = run_utility(c, "xcopy src\\a.txt dst /y");
  EXPECT_EQ(y.screen, "C:\\SRC\\A.TXT\r\n1 File(s) copied\r\n");
  EXPECT_EQ(c.read("DST/A.TXT"), "aaa");
}

TEST(Xcopy, ErrorsHaveTheirLevels) {
  TempDir c;
  tree(c);
  // Errors in the command line itself print only their message; those met once source and
  // destination are being worked on also print the count of 0. Finding no file gives level 1, the
  // other rows 4.
  struct {
    const char* command;
    const char* screen;
    int errorlevel;
  } cases[] = {
      {"xcopy none.txt x", "XCOPY: File not found - none.txt\r\n0 File(s) copied\r\n", 1},
      {"xcopy src\\a.txt src", "XCOPY: File cannot be copied onto itself - C:\\SRC\\A.TXT\r\n"
                               "0 File(s) copied\r\n", 4},
      {"xcopy src src\\sub\\new /s", "XCOPY: Cannot perform a cyclic copy\r\n0 File(s) copied\r\n", 4},
      {"xcopy src x\\*.txt", "XCOPY: Invalid parameter - x\\*.txt\r\n0 File(s) copied\r\n", 4},
      {"xcopy src q:\\x", "XCOPY: Path not found - q:\\x\r\n0 File(s) copied\r\n", 4},
      {"xcopy", "XCOPY: Required parameter missing\r\n", 4},
      {"xcopy a b c", "XCOPY: Invalid parameter - c\r\n", 4},
      {"xcopy src x /q", "XCOPY: Invalid switch - /q\r\n", 4},
      {"xcopy src x /-n", "XCOPY: Invalid switch - /-n\r\n", 4},
  };
  for (const auto& t : cases) {
    // All rows share one tree, so a row must not leave files that change the result of a later
    // one.
    auto r = run_utility(c, t.command);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
  auto help = run_utility(c, "xcopy /?");
  EXPECT_THAT(help.screen, HasSubstr("XCOPY source [destination]"));
}

// A read-only destination stops the copy with level 5 and leaves no
// unfinished file; the source is untouched.
TEST(Xcopy, FailedWritesLeaveNothingHalfDone) {
  TempDir c, d, x;
  c.write("A.TXT", "aaa");
  c.write("B.TXT", std::string(100000, 'b'));
  x.write("OLD.TXT", "old");
  // "if errorlevel 5" holds for 5 and above, so [five] shows at least that level.
  d.write("RUN.BAT", "@echo off\r\nxcopy a.txt x:\\ /y\r\nif errorlevel 5 echo [five]\r\n");
  auto ro = run_tessera({"--drive", "C=" + c.path(), "--drive", "D=" + d.path(), "--drive",
                         "X=" + x.path() + ",ro", "/C", "D:\\RUN.BAT"},
                        "ffff");
  EXPECT_THAT(ro.out, HasSubstr("[five]"));
  EXPECT_FALSE(x.exists("A.TXT"));

  TempDir full;
  std::string cmd = "trap '' XFSZ; ulimit -f 40; exec " + std::string(TESSERA_BIN) +
                    " --drive C=" + c.path() + " --drive X=" + full.path() +
                    " /C 'xcopy b.txt x:\\' > " + (d / "OUT");
  int status = system(("sh -c \"" + cmd + "\"").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 5);  // the error level is the exit status
  // OUT lies in d, outside both drives, so the redirected screen adds no file to the source or the
  // destination.
  EXPECT_THAT(d.read("OUT"), HasSubstr("Insufficient disk space - X:\\B.TXT"));
  EXPECT_FALSE(full.exists("B.TXT"));
  EXPECT_EQ(c.read("B.TXT"), std::string(100000, 'b'));
}

}  // namespace
