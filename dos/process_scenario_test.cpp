// How processes end and resume, through the tessera binary: every way a
// child ends under a parent on the CPU, a debugger-style loader, CPU
// exceptions, and secondary shells started by programs.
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
using tessera_testing::run_tessera;

// Drive C: with the test programs.
struct ProcessDrive : tessera_testing::TempDir {
  ProcessDrive() {
    for (const char* name : {"ENDS.COM", "PARENT.COM", "LOADER.COM", "REPEAT.COM", "RUNIT.COM",
                             "RELOC.EXE", "EATMEM.COM", "PSPS.COM"}) {
      std::ifstream in(std::string(TESSERA_DOSPROG_DIR) + "/" + name, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      write(name, s.str());
    }
  }
  tessera_testing::TesseraRun run(const std::string& command, const std::string& input = "") const {
    return run_tessera({"--drive", "C=" + path(), "/C", command}, input);
  }
};

TEST(ProcessScenario, EveryEndResumesAParentOnTheCpu) {
  ProcessDrive d;
  struct Case {
    const char* mode;
    const char* input;
    const char* report;  // behind "child runs"
  } cases[] = {
      {"4", "", "end=0004 sp=ok vec=ok mem=same psp=ok\n"},
      {"0", "", "end=0000 sp=ok vec=ok mem=same psp=ok\n"},
      {"2", "", "end=0000 sp=ok vec=ok mem=same psp=ok\n"},
      {"7", "", "end=0300 sp=ok vec=ok mem=less psp=ok\n"},  // resident: its block stays
      {"1", "", "end=0301 sp=ok vec=ok mem=less psp=ok\n"},
      {"c", "x\x03", "x^C\nend=0100 sp=ok vec=ok mem=same psp=ok\n"},
      {"a", "", "end=0200 sp=ok vec=ok mem=same psp=ok\n"},
      {"d", "", "Divide overflow\nend=00FF sp=ok vec=ok mem=same psp=ok\n"},
  };
  for (const Case& c : cases) {
    auto r = d.run(std::string("parent ") + c.mode, c.input);
    EXPECT_FALSE(r.timed_out) << c.mode;
    EXPECT_EQ(r.out, crlf(std::string("child runs\n") + c.report + "\n")) << c.mode;
  }
}

TEST(ProcessScenario, CpuExceptionsEndOnlyTheProgram) {
  ProcessDrive d;
  d.write("run.bat", crlf("@echo off\nends d\necho %?\nends u\necho %?\nparent u\nends w\necho %?\necho after\n"));
  std::string out = d.run("run").out;
  // The segment in the opcode's address is where the child was loaded.
  for (const std::string what : {"opcode at ", "fault at "})
    for (size_t at = 0; (at = out.find(what, at)) != std::string::npos; at += what.size())
      out.replace(at + what.size(), 4, "SSSS");
  EXPECT_EQ(out, crlf("\nchild runs\nDivide overflow\n255\n"
                      "child runs\nInvalid opcode at SSSS:0181\n255\n"
                      "child runs\nInvalid opcode at SSSS:0181\n"
                      "end=00FF sp=ok vec=ok mem=same psp=ok\n"
                      "child runs\nGeneral protection fault at SSSS:018D\n255\nafter\n"));
}

TEST(ProcessScenario, PspsMadeByTheirCalls) {
  ProcessDrive d;
  EXPECT_EQ(d.run("psps").out, crlf("26h ok\n55h ok\n\n"));
}

// A debugger's way: load with 4B01h, start the child itself, get control
// back at its end, then quit to the shell, which goes on with the batch file.
TEST(ProcessScenario, LoaderRegainsControlAndQuitsToTheShell) {
  ProcessDrive d;
  d.write("run.bat", crlf("@echo off\nloader\necho %?\nloader r\necho next line\n"));
  auto r = d.run("run");
  EXPECT_EQ(r.out, crlf("\nchild runs\nloader back at its terminate address\n6\n"
                        "child runs\nloader back behind 4B01h\nnext line\n"));
}

TEST(ProcessScenario, ProgramsRunUnderSecondaryShells) {
  ProcessDrive d;
  // A program starts COMMAND /C, which starts a program: three levels deep.
  auto r = d.run("runit Z:\\COMMAND.COM /C runit Z:\\COMMAND.COM /C runit Z:\\COMMAND.COM /C reloc");
  EXPECT_THAT(r.out, HasSubstr("relocated"));
  // A thousand in a row, and shells nested until memory runs out, give back
  // all they took.
  EXPECT_THAT(d.run("repeat").out, HasSubstr(crlf("1000 runs, memory as before\n")));
  d.write("nest.bat", crlf("@echo off\ncommand /c nest\n"));
  d.write("run.bat", crlf("@echo off\neatmem\ncall nest\necho back\neatmem\n"));
  r = d.run("run");
  EXPECT_FALSE(r.timed_out);
  size_t back = r.out.find(crlf("back\n"));
  ASSERT_NE(back, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(2, 6), r.out.substr(back + 6, 6)) << r.out;
}

// An Abort answered in a secondary shell ends the line, not the shell, which
// keeps its memory until EXIT gives it back.
TEST(ProcessScenario, AbortInASecondaryShellEndsOnlyItsLine) {
  ProcessDrive d;
  d.write("w.bat", crlf("echo x > PRN\n"));
  d.write("run.bat", crlf("@echo off\neatmem\nrunit Z:\\COMMAND.COM /K w\neatmem\n"));
  auto r = d.run("run", "a\r\necho still here\r\nexit\r\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_THAT(r.out, HasSubstr("Abort, Retry, Fail, or Ignore?"));
  EXPECT_THAT(r.out, HasSubstr(crlf("still here\n")));
  EXPECT_EQ(r.out.substr(2, 6), r.out.substr(r.out.size() - 6)) << r.out;
}

}  // namespace
