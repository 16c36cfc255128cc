// DOS programs run through the tessera binary: results, error levels, pipes
// and redirection, Ctrl-C, memory and secondary shells.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/crlf.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::crlf;
using tessera_testing::run_tessera_on;

// Drive C: with the test programs on it.
struct ProgramDrive : tessera_testing::TempDir {
  ProgramDrive() {
    for (const char* name : {"ARGS.COM", "RELOC.EXE", "RET.COM", "UPCASE.COM", "EATMEM.COM",
                             "WAITKEY.COM", "RUNIT.COM", "ERRLVL.COM"}) {
      std::ifstream in(std::string(TESSERA_DOSPROG_DIR) + "/" + name, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      write(name, s.str());
    }
  }
  // Only the text the run put out comes back, so a test that cares about an exit code has to have
  // the shell print it.
  std::string run(const std::string& command, const std::string& input = "") const {
    return run_tessera_on(path(), {"/C", command}, input).out;
  }
};

// ARGS.COM shows an FCB's drive as the character '0' plus its number: C: is 3 and prints as 3, Z:
// is 26 and prints as J (48 + 26 = 74).
TEST(ExecScenario, TailAndFcbsReachTheProgram) {
  ProgramDrive d;
  EXPECT_EQ(d.run("args C:FOO.TXT Z:BAR"), crlf("[C:FOO.TXT Z:BAR]\n3 FOO     TXT\nJ BAR        \n\n"));
  EXPECT_EQ(d.run("args"), crlf("[]\n0            \n0            \n\n"));
}

// An exit code is one byte, so errlvl 300 arrives as 44 (300 - 256). The empty BAD.COM does not
// start, and the 11 is the DOS error that exec returns in place of an exit code.
TEST(ExecScenario, ResultsBecomeTheErrorLevel) {
  ProgramDrive d;
  d.write("BAD.COM", "");
  d.write("in.txt", crlf("Mixed Case\n"));
  d.write("run.bat", crlf("@echo off\n"
                          "reloc\necho %?\n"
                          "ret\necho %?\n"
                          "errlvl 300\nif errorlevel 44 echo at least 44\n"
                          "bad\necho %?\n"
                          "echo piped | upcase\n"
                          "upcase < in.txt > out.txt\n"
                          "type out.txt\n"));
  EXPECT_EQ(d.run("run"), crlf("\nrelocated\n7\n0\nat least 44\n11\nPIPED\nMIXED CASE\n"));
}

TEST(ExecScenario, MemoryOfAChildComesBack) {
  ProgramDrive d;
  d.write("run.bat", crlf("@echo off\neatmem\neatmem\neatmem\n"));
  std::string out = d.run("run");  // a blank line, then the largest free block each time
  // Two bytes of blank line, then three lines of four characters and CR LF, so the figures sit at
  // 2, 8 and 14. Memory kept by a child would make a later figure smaller.
  ASSERT_EQ(out.size(), 2 + 3 * 6) << out;
  EXPECT_EQ(out.substr(2, 6), out.substr(8, 6));
  EXPECT_EQ(out.substr(2, 6), out.substr(14, 6));
}

TEST(ExecScenario, CtrlCEndsTheChildAndAsksAboutTheBatchFile) {
  ProgramDrive d;
  d.write("run.bat", crlf("@echo off\nwaitkey\necho after\n"));
  for (const char* answer : {"n", "y"}) {
    // Ctrl-C ends the waiting program and the next byte answers the question: n goes on to `echo
    // after`, y drops the rest of the batch file.
    std::string out = d.run("run", std::string("\x03") + answer);
    EXPECT_THAT(out, HasSubstr(crlf("waiting\n^C\n")));
    EXPECT_THAT(out, HasSubstr("Cancel batch file"));
    EXPECT_EQ(out.find("after") != std::string::npos, answer[0] == 'n') << out;
  }
}

TEST(ExecScenario, ProgramStartsASecondaryShell) {
  ProgramDrive d;
  EXPECT_EQ(d.run("runit Z:\\COMMAND.COM /C echo from the second shell"),
            crlf("from the second shell\n\n\n"));
  d.write("inner.bat", crlf("@echo off\necho inner %1\nerrlvl 9\n"));
  // %X% is expanded after the nested shell has ended, so `back outer` shows that the first shell
  // kept its environment and its place in the batch file.
  d.write("outer.bat", crlf("@echo off\nset X=outer\n"
                            "runit Z:\\COMMAND.COM /C inner arg\n"
                            "echo back %X%\n"));
  EXPECT_EQ(d.run("outer"), crlf("\n\ninner arg\nback outer\n"));
}

TEST(ExecScenario, FailedNestedStartReportsTheError) {
  ProgramDrive d;
  EXPECT_EQ(d.run("runit C:\\NONE.COM"), crlf("exec error\n\n"));
}

}  // namespace
