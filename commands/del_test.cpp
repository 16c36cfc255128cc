// DEL, REN, TYPE, TRUENAME, CD, MD and RD through the real shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/scenario.h"

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;

// The texts are plain pointers, so a NUL would cut them short and strings built on the spot must
// outlive the run_case call.
struct Case {
  const char* what;
  const char* lines;
  const char* keys;
  const char* expected;  // the screen after the leading empty line
};

// DEL's count line needs the echo on; a batch file then shows an empty line
// after each of its commands.
void run_case(const Drives& d, const Case& c, bool echo_on = false) {
  std::string expected = echo_on ? "\n" + std::string(c.expected) + "\n" : c.expected;
  EXPECT_EQ(d.run(c.lines, c.keys, echo_on), crlf("\n" + expected)) << c.what;
}

// The cases use up the same three files in turn: the refusals must remove nothing, /P then takes
// B.TXT, and the last ones take A.TXT and C.DAT.
TEST(Del, AllFilesQuestionAndPerFileQuestions) {
  Drives d;
  d.put("A.TXT", "");
  d.put("B.TXT", "");
  d.put("C.DAT", "");
  run_case(d, {"no name", "del", "", "Required parameter missing.\nno file removed.\n"}, true);
  run_case(d, {"*.* refused removes nothing", "del *.*", "n",
               "All files in directory will be deleted!\nAre you sure (Y/N)?n\b\n"
               "no file removed.\n"}, true);
  // A bare * takes all files just as *.* does. Enter is one of the accepted keys, but anything
  // other than Y stops the command.
  run_case(d, {"Enter refuses too", "del *", "\r",
               "All files in directory will be deleted!\nAre you sure (Y/N)? \b\n"
               "no file removed.\n"}, true);
  EXPECT_TRUE(d.exists("A.TXT") && d.exists("B.TXT") && d.exists("C.DAT"));
  // /P replaces the question for the whole directory. The n keeps A.TXT, the y removes B.TXT, and
  // with no key left the third question ends the command, which still prints its count.
  run_case(d, {"/P asks for each file by its full name", "del /p *.*", "ny",
               "D:\\A.TXT, Delete(Y/N)?n\b\nD:\\B.TXT, Delete(Y/N)?y\b\n"
               "D:\\C.DAT, Delete(Y/N)?\none file removed.\n"}, true);
  EXPECT_TRUE(d.exists("A.TXT"));
  EXPECT_FALSE(d.exists("B.TXT"));
  // Only A.TXT is left to match, since B.TXT went in the case before.
  run_case(d, {"*.TXT asks nothing", "del *.txt", "", "one file removed.\n"}, true);
  // A name without a match doesn't end the loop over the names, so C.DAT is still removed.
  run_case(d, {"a name that matches nothing goes on with the next",
               "del none.* c.dat", "", "File not found. - D:\\NONE.*\none file removed.\n"}, true);
  run_case(d, {"echo off: no count", "echo off\ndel x", "", "File not found. - D:\\X\n"});
}

// Names the host spells long or twice in different case go with the others:
// deleting one does not rename the rest under the search.
TEST(Del, WildcardTakesAliasedNamesToo) {
  Drives d;
  for (const char* n : {"CASE.TXT", "Case.txt", "long name 1.txt", "long name 2.txt",
                        "long name 3.txt", "A.TXT", "KEEP.DAT"})
    d.put(n, n);
  // CASE.TXT and Case.txt are two files only on a host that tells case apart; with the three long
  // names and A.TXT they make the 6.
  run_case(d, {"every .TXT goes", "del *.txt", "", "6 files removed.\n"}, true);
  EXPECT_TRUE(d.exists("KEEP.DAT"));
  for (const char* n : {"CASE.TXT", "Case.txt", "long name 1.txt", "long name 2.txt",
                        "long name 3.txt", "A.TXT"})
    EXPECT_FALSE(d.exists(n)) << n;
}

TEST(Del, DirectoriesAndReadOnlyFiles) {
  Drives d;
  d.put("SUB/A", "");
  d.put("SUB/B", "");
  d.put("RO", "keep");
  chmod((d.d / "RO").c_str(), 0444);
  // DEL adds \*.* to a directory's name and searches for files only, so SUB itself stays.
  run_case(d, {"a directory: its files, after the question", "del sub", "y",
               "All files in directory will be deleted!\nAre you sure (Y/N)?y\b\n"
               "2 files removed.\n"}, true);
  EXPECT_TRUE(d.exists("SUB"));
  EXPECT_FALSE(d.exists("SUB/A"));
  // On a Unix host a file's own mode doesn't prevent its removal, so the refusal has to come from
  // the layers above the host.
  run_case(d, {"read-only", "del ro", "", "D:\\RO: Permission denied\nno file removed.\n"}, true);
  EXPECT_EQ(d.read("RO"), "keep");
  std::string longname = "del " + std::string(80, 'x');
  // The string built for expected lives until the end of this statement, so its pointer holds
  // during the call.
  run_case(d, {"name too long", longname.c_str(), "",
               ("Filename too long. - D:\\" + std::string(80, 'X') + "\nno file removed.\n")
                   .c_str()},
           true);
  // A bad option returns before the count line, whereas the bad drive in the next case still gets
  // one.
  run_case(d, {"unknown option", "del /q x", "", "Invalid switch. - /q\n"}, true);
  run_case(d, {"no such drive", "del 1:x", "", "Invalid drive specification.\nno file removed.\n"},
           true);
}

// The cases share one tree, and their order matters: the failing REN commands must leave A in
// place, because RENAME then moves it to B and TYPE shows its content.
TEST(RenTypeTruename, Table) {
  Drives d;
  d.put("A", "a");
  d.put("Z.TXT", "one\r\ntwo\x1Athree\r\n");
  d.put("SUB/X", "");
  const Case cases[] = {
      {"REN one name", "ren a", "", "Required parameter missing.\n"},
      {"REN three names", "ren a b  c", "", "Too many parameters. - a b  c\n"},
      {"REN missing file", "ren nothing b", "", "rename: No such file or directory\n"},
      {"REN option", "ren /x a b", "", "Invalid switch. - /x\n"},
      {"RENAME", "rename a b\ntype b", "", "a"},
      {"TYPE stops at Ctrl-Z", "type z.txt", "", "one\ntwo"},
      {"TYPE missing file stops", "type nothing z.txt", "", "File not found. - nothing\n"},
      {"TYPE no name", "type", "", "Required parameter missing.\n"},
      {"TRUENAME", "truename", "", "D:\\\n"},
      {"TRUENAME of a relative name", "cd sub\ntruename ..\\z.txt", "",
       "CHDIR: 'sub'\nD:\\Z.TXT\n"},
      {"TRUENAME failure", "truename q:x", "", "Path not found.\n"},
  };
  for (const Case& c : cases) run_case(d, c);
  // A NUL byte inside a line does not cut the rest of it.
  d.put("N.BIN", std::string("a\0b\r\nc\n", 7));
  // Calls run directly, since the pointers in Case would end at the NUL. Both texts are 7 bytes
  // long, and the explicit length keeps the NUL and what follows it.
  EXPECT_EQ(d.run("type n.bin"), crlf(std::string("\na\0b\nc\n", 7)));
}

// Each run starts in the root of D: again: after the case that ends in D:\DOS, the next one can
// still say cd dos.
TEST(DirectoryCommands, ChangeMakeRemove) {
  Drives d;
  d.put("DOS/X", "");
  const Case cases[] = {
      {"CD alone", "cd", "", "D:\\\n"},
      {"CD with a trailing backslash", "cd d:\\dos\\\ncd", "", "CHDIR: 'd:\\dos'\nD:\\DOS\n"},
      {"CHDIR to the root", "cd dos\nchdir \\\ncd", "", "CHDIR: 'dos'\nCHDIR: '\\'\nD:\\\n"},
      {"CD two words", "cd a b", "", "Required parameter missing.\n"},
      {"CD missing", "cd nothing", "", "CHDIR: 'nothing'\nCHDIR: No such file or directory\n"},
      {"CD on another drive keeps the drive", "cd c:\\\ncd", "", "CHDIR: 'c:\\'\nD:\\\n"},
      {"MD existing", "md dos", "", "MKDIR: 'dos'\nMKDIR: Permission denied\n"},
      {"MD alone", "md", "", "Required parameter missing.\n"},
      {"MKDIR and RMDIR", "mkdir new\\\nrmdir new", "", "MKDIR: 'new'\nRMDIR: 'new'\n"},
      {"RD not empty", "rd dos", "", "RMDIR: 'dos'\nRMDIR: Permission denied\n"},
      {"RD option", "rd /s dos", "", "Invalid switch. - /s\n"},
  };
  for (const Case& c : cases) run_case(d, c);
  // Neither the refused MD nor the refused RD may touch the directory or its file.
  EXPECT_TRUE(d.exists("DOS/X"));
  EXPECT_FALSE(d.exists("NEW"));
}

}  // namespace
