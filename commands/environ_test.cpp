// SET and PATH through the tessera binary: each case is a batch file run with
// echo off, so the output holds only what the commands print.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_tessera.h"

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

// What a new shell's environment holds, in block order. Cases that print the whole environment
// expect it first unless they removed PATH.
const std::string kStart = "PATH=Z:\\\r\nCOMSPEC=Z:\\COMMAND.COM\r\n";

struct Case {
  const char* what;
  std::string lines;  // behind "@echo off"
  std::string out;
};

TEST(SetAndPath, Scenarios) {
  // Each such variable takes 244 bytes with its name, "=" and NUL. Three fit into the environment
  // and the fourth is refused.
  const std::string v240(240, 'v');
  // Plain SET reuses a stored spelling, so after "set /c a=5" the line "set A=1" changes a, while
  // "set /c A=2" adds a second entry. PATH assigns under the spelling it holds: with only Path
  // stored, "path C:\Y" adds a separate PATH, unless a display has first picked up the stored
  // spelling. A display in a secondary shell does not count, as that shell has its own state.
  const Case cases[] = {
      {"letter case of names",
       "set /c a=5\nset A=1\nset /c A=2\nset newvar=1\nset /c lower=1\nset /+c Mixed=m\nset\n",
       kStart + "a=1\r\nA=2\r\nNEWVAR=1\r\nlower=1\r\nMixed=m\r\n"},
      {"values keep their blanks",
       "set A B  C\nset B = x\nset C=\nset /c D E=F\necho [%A%][%B%][%D%]\n",
       "Environment variable \"C\" not found.\r\n[B  C][= x][E=F]\r\n"},
      {"removal keeps the rest in order", "set A=1\nset B=2\nset a=\nset\n", kStart + "B=2\r\n"},
      {"syntax and option errors",
       "set A\nset /x A=1\nset /c:1 A=1\nset /c- b=1\nset\n",
       "Syntax error.\r\nInvalid switch. - /x\r\nOption \"c\" cannot have an argument\r\n" + kStart +
           "B=1\r\n"},
      {"PATH shows and sets",
       "path\npath = C:\\BIN\npath\nPATH ;\npath\nset path=\npath\necho [%Path%]\n",
       "PATH=Z:\\\r\nPATH=C:\\BIN\r\nPATH=;\r\nPATH=(null)\r\n[]\r\n"},
      {"PATH before any display adds its own entry",
       "set PATH=\nset /c Path=C:\\X\npath C:\\Y\nset\n",
       "COMSPEC=Z:\\COMMAND.COM\r\nPath=C:\\X\r\nPATH=C:\\Y\r\n"},
      {"PATH after a display takes the stored spelling",
       "set PATH=\nset /c Path=C:\\X\npath\npath C:\\Y\nset\n",
       "PATH=C:\\X\r\nCOMSPEC=Z:\\COMMAND.COM\r\nPath=C:\\Y\r\n"},
      {"a display in a secondary shell leaves the caller's PATH spelling alone",
       "set PATH=\nset /c Path=C:\\X\nz:\\command /c path\npath C:\\Y\nset\n",
       "PATH=C:\\X\r\n\r\nCOMSPEC=Z:\\COMMAND.COM\r\nPath=C:\\X\r\nPATH=C:\\Y\r\n"},
      {"%Path% finds PATH", "echo %Path%\n", "Z:\\\r\n"},
      {"a full environment refuses and stays whole",
       "set V1=" + v240 + "\nset V2=" + v240 + "\nset V3=" + v240 + "\nset V4=" + v240 +
           "\nset\n",
       "Can not set environment variable \"V4\".\r\nEnvironment full?\r\n" + kStart + "V1=" + v240 +
           "\r\nV2=" + v240 + "\r\nV3=" + v240 + "\r\n"},
  };
  for (const Case& c : cases) {
    // A new directory and a new shell for each case keep variables from leaking into the next.
    TempDir dir;
    dir.write("T.BAT", "@echo off\n" + c.lines);
    auto r = run_tessera_on(dir.path(), {"/C", "T.BAT"});
    EXPECT_EQ(r.out, "\r\n" + c.out) << c.what;  // the blank line behind the /C command
    // Holds for the cases with error messages too: a failed SET does not change the exit status of
    // the shell.
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

}  // namespace
