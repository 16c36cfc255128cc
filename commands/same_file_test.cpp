// One host file under two DOS names (a link to a directory inside the drive,
// one host directory as two drives; a link back onto its own path is no name): COPY refuses to copy it onto itself and
// the data stays; REN and DEL through the other name act on the one file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/scenario.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;

TEST(SameFile, EveryNameOfOneFileIsCopyToItself) {
  Drives d;
  d.put("A.TXT", "alpha\r\n");
  d.put("B.TXT", "beta\r\n");
  d.mkdir("SUB");
  symlink(".", (d.d / "SUB/HERE").c_str());  // a loop: not there for DOS
  symlink("..", (d.d / "SUB/UP").c_str());
  symlink("SUB", (d.d / "SIDE").c_str());
  symlink("A.TXT", (d.d / "LINK.TXT").c_str());
  d.put("SUB/C.TXT", "gamma\r\n");
  struct {
    const char* line;
    const char* screen;
  } cases[] = {
      {"copy /y sub\\c.txt side\\c.txt", "\nCannot copy \"D:\\SIDE\\C.TXT\" to itself\n"},
      {"copy /y side\\c.txt sub\\c.txt", "\nCannot copy \"D:\\SUB\\C.TXT\" to itself\n"},
      {"copy /y link.txt a.txt", "\nCannot copy \"D:\\A.TXT\" to itself\n"},
      {"copy /y side\\*.txt sub", "\nCannot copy \"D:\\SUB\\*.txt\" to itself\n"},
      {"copy /y a.txt sub\\up\\a.txt", "\nUnable to open file 'D:\\SUB\\UP\\A.TXT'\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.run(c.line), crlf(c.screen)) << c.line;
    EXPECT_EQ(d.read("A.TXT"), "alpha\r\n") << c.line;
    EXPECT_EQ(d.read("B.TXT"), "beta\r\n") << c.line;
    EXPECT_EQ(d.read("SUB/C.TXT"), "gamma\r\n") << c.line;
  }
  EXPECT_EQ(d.run("truename side\\c.txt\ntruename link.txt"), crlf("\nD:\\SUB\\C.TXT\nD:\\A.TXT\n"));
}

// Hard links have two full names and one file: neither COPY nor XCOPY
// copies it onto itself, which would leave it empty under both.
TEST(SameFile, HardLinksAreOneFile) {
  Drives d;
  d.put("A.TXT", "alpha\r\n");
  d.mkdir("SUB");
  ASSERT_EQ(link((d.d / "A.TXT").c_str(), (d.d / "SUB/A.TXT").c_str()), 0);
  const struct {
    const char* line;
    const char* shows;
  } cases[] = {
      {"copy /y a.txt sub\\a.txt", "Cannot copy \"D:\\SUB\\A.TXT\" to itself"},
      {"copy /y sub\\a.txt a.txt", "Cannot copy \"D:\\A.TXT\" to itself"},
      {"copy /y a.txt sub", "Cannot copy \"D:\\SUB\\a.txt\" to itself"},
      {"copy /b /y a.txt+sub\\a.txt sub\\a.txt", "alpha"},  // an append onto itself
      {"xcopy /y a.txt sub", "cannot be copied onto itself"},
      {"xcopy /y sub\\*.txt d:\\", "cannot be copied onto itself"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(d.run(c.line + std::string("\ntype a.txt")), HasSubstr(c.shows)) << c.line;
    EXPECT_EQ(d.read("A.TXT").substr(0, 7), "alpha\r\n") << c.line;
  }
}

TEST(SameFile, OneHostDirectoryAsTwoDrives) {
  tessera_testing::TempDir c;
  c.write("A.TXT", "alpha\r\n");
  auto r = tessera_testing::run_tessera(
      {"--drive", "C=" + c.path(), "--drive", "E=" + c.path(), "/C", "copy /y c:a.txt e:a.txt"});
  EXPECT_THAT(r.out, HasSubstr("to itself"));
  EXPECT_EQ(c.read("A.TXT"), "alpha\r\n");
  r = tessera_testing::run_tessera(
      {"--drive", "C=" + c.path(), "--drive", "E=" + c.path(), "/C", "copy /y e:*.txt c:"});
  EXPECT_THAT(r.out, HasSubstr("to itself"));
  EXPECT_EQ(c.read("A.TXT"), "alpha\r\n");
}

TEST(SameFile, RenameAndDeleteThroughAnotherName) {
  Drives d;
  d.mkdir("SUB");
  d.put("SUB/A.TXT", "alpha\r\n");
  symlink("SUB", (d.d / "SIDE").c_str());
  // A rename onto the file's other name finds it there already.
  EXPECT_EQ(d.run("ren side\\a.txt sub\\a.txt\ntype sub\\a.txt"),
            crlf("\nrename: Permission denied\nalpha\n"));
  // A batch file that deletes itself through the link ends there.
  d.put("SUB/RUN.BAT", "@echo off\r\necho one\r\ndel d:\\side\\run.bat\r\necho two\r\n");
  std::string out = d.run("sub\\run");
  EXPECT_THAT(out, HasSubstr("one"));
  EXPECT_THAT(out, Not(HasSubstr("two")));
  EXPECT_FALSE(d.exists("SUB/RUN.BAT"));
}

}  // namespace
