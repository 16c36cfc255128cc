// Redirections and pipes through the tessera binary, and the temporary files
// of pipes in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rtl/io.h"
#include "rtl/stdio.h"
#include "shell/redir.h"
#include "shell/shell.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/shell_machine.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

tessera_testing::TesseraRun session(const TempDir& c, const std::string& input) {
  return run_tessera({"--drive", "C=" + c.path(), "--clock", "2000-03-28T09:05:07", "/K", "rem"},
                     input);
}

// Host names in the drive's directory, the start-up log left out.
std::string listing(const TempDir& c) {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator(c.path())) {
    std::string n = e.path().filename().string();
    if (n != "TESSERA.LOG") names += n + " ";
  }
  return names;
}

TEST(Redirection, LastOutputNameWinsAndAppendStays) {
  TempDir c;
  auto r = session(c, "echo a > x > y\necho b >> x > y\necho \"q > r\" 's|t'\n");
  EXPECT_FALSE(c.exists("X"));
  EXPECT_EQ(c.read("Y"), "a\r\nb\r\n");
  EXPECT_THAT(r.out, HasSubstr("\r\n\"q > r\" 's|t'\r\n"));
}

TEST(Redirection, InputFileAndDevices) {
  TempDir c;
  c.write("IN.TXT", "12-31-1999\r\n");
  auto r = session(c, "date < in.txt > out.txt\ndate\n\necho shown > con:\necho gone > nul:\n");
  EXPECT_EQ(c.read("OUT.TXT"),
            "Current date is Tue 03-28-2000\r\nEnter new date (mm-dd-[yy]yy):");
  EXPECT_THAT(r.out, HasSubstr("Current date is Fri 12-31-1999\r\n"));
  EXPECT_THAT(r.out, HasSubstr("\r\nshown\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("gone\r\n")));
  EXPECT_EQ(listing(c), "IN.TXT OUT.TXT ");
}

// A file that cannot be opened runs nothing; the next command still reaches
// the screen and reads the keyboard.
TEST(Redirection, FailedOpenRunsNothing) {
  TempDir c;
  auto r = session(c, "date < missing.txt\necho lost > nodir\\f.txt\ndate\n1-2-1999\n"
                      "echo after\n");
  EXPECT_THAT(
      r.out,
      HasSubstr("C:\\>date < missing.txt\r\nCan not redirect input from file missing.txt.\r\n"
                "\r\nC:\\>echo lost > nodir\\f.txt\r\n"
                "Can not redirect output to file nodir\\f.txt.\r\n\r\n"));
  EXPECT_THAT(r.out, HasSubstr("Enter new date (mm-dd-[yy]yy):1-2-1999\r\n"));
  EXPECT_THAT(r.out, HasSubstr("after\r\n"));
}

// Each stage reads what the one before wrote; no temporary file is left.
// A redirection written on an IF line holds for the command behind it.
TEST(Redirection, AppliesToTheCommandUnderIf) {
  TempDir c;
  auto r = session(c, "if 1==1 echo nested > f.txt\necho back\n");
  EXPECT_EQ(c.read("F.TXT"), "nested\r\n");
  EXPECT_THAT(r.out, HasSubstr("\r\nback\r\n"));
}

// A nested command line with a redirection of its own (what IF or CALL run
// while their own line is redirected) ends with the outer level's handles.
TEST(Redirection, NestedLevelsKeepTheirHandles) {
  tessera_testing::ShellMachine::Options o;
  o.env = {"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"};
  tessera_testing::ShellMachine sm(o);
  oldoutfd = rtl::dup(1);
  int outer = rtl::open("C:\\OUTER.TXT", rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_TRUNC);
  rtl::dup2(outer, 1);
  rtl::close(outer);
  int saved = oldoutfd;

  char line[256] = "echo inner > inner.txt";
  parsecommandline(line);
  rtl::printf("outer\n");
  char pipe[256] = "echo 1-1-1999 | date";
  parsecommandline(pipe);

  EXPECT_EQ(oldoutfd, saved);
  EXPECT_EQ(oldinfd, -1);
  rtl::dup2(oldoutfd, 1);
  rtl::close(oldoutfd);
  oldoutfd = -1;
  EXPECT_EQ(sm.c.read("INNER.TXT"), "inner\r\n");
  EXPECT_THAT(sm.c.read("OUTER.TXT"), StartsWith("outer\r\nCurrent date is "));
}

TEST(Pipes, StagesPassTheirOutputOn) {
  TempDir c;
  auto r = session(c, "echo 12-31-1999 | date\ndate\n\necho x | date | date > out.txt\n");
  EXPECT_THAT(r.out, HasSubstr("Current date is Fri 12-31-1999\r\n"));
  EXPECT_EQ(c.read("OUT.TXT"),
            "Current date is Fri 12-31-1999\r\n"
            "Enter new date (mm-dd-[yy]yy):Invalid date.\r\n"
            "Enter new date (mm-dd-[yy]yy):Invalid date.\r\n"
            "Enter new date (mm-dd-[yy]yy):Invalid date.\r\n"
            "Enter new date (mm-dd-[yy]yy):");
  EXPECT_EQ(listing(c), "OUT.TXT ");
}

TEST(Pipes, FailedLastStageLeavesNoTemporaryFile) {
  TempDir c;
  auto r = session(c, "echo 1-1-1999 | date > nodir\\out.txt\ndate\n\n");
  EXPECT_THAT(r.out, HasSubstr("Can not redirect output to file nodir\\out.txt.\r\n"));
  // The first stage ran; the second did not.
  EXPECT_THAT(r.out, HasSubstr("Current date is Tue 03-28-2000"));
  EXPECT_EQ(listing(c), "");
}

// Ctrl-C at the first stage's question stops that stage; the pipe still
// ends cleanly and the shell goes on.
TEST(Pipes, CtrlBreakInAStageLeavesNoTemporaryFile) {
  TempDir c;
  auto r = session(c, "date | date\n\x03\necho next\n");
  EXPECT_THAT(
      r.out,
      HasSubstr("Current date is Tue 03-28-2000\r\nEnter new date (mm-dd-[yy]yy):Invalid date."));
  EXPECT_THAT(r.out, HasSubstr("C:\\>echo next\r\nnext\r\n"));
  EXPECT_EQ(listing(c), "");
}

// A session with D: on C:'s SUB, which the first command removes: from then
// on every use of D: is a critical error (drive not ready).
tessera_testing::TesseraRun gone_drive_session(const TempDir& c, const std::string& input) {
  std::filesystem::create_directory(c / "sub");
  return run_tessera({"--drive", "C=" + c.path(), "--drive", "D=" + c.path() + "/sub", "/K",
                      "rd sub"},
                     input);
}

const std::string kNotReady = "Drive Not Ready error on drive D\n\rAbort, Retry, or Fail?";

// A later stage's temporary file is made with the screen on handle 1: the
// question of a critical error on the way is seen, not written into the pipe.
TEST(Pipes, LaterStageAsksOnTheScreen) {
  TempDir c;
  auto r = gone_drive_session(c, "set TEMP=D:\\ | echo x | rem\nfff\n");
  EXPECT_THAT(r.out, HasSubstr(kNotReady + "f"));
  EXPECT_EQ(listing(c), "");
}

// With TEMP on a drive that is not ready every temporary file raises
// critical errors: each question is answered from the keyboard, and the data
// in the pipe reaches the next stage whole.
TEST(Pipes, CriticalErrorsOnTheWayLeaveThePipeDataAlone) {
  TempDir c;
  auto r = gone_drive_session(c, "set TEMP=D:\\\necho 12-31-1999 | date | rem\nffffffdate\n\n");
  EXPECT_THAT(r.out, HasSubstr("C:\\>date\r\nCurrent date is Fri 12-31-1999\r\n"));
  EXPECT_EQ(listing(c), "");

  // Abort ends the line there; the shell goes on and nothing is left behind.
  r = gone_drive_session(c, "set TEMP=D:\\\necho lost | rem\naecho next\n");
  EXPECT_THAT(r.out, HasSubstr(kNotReady + "a"));
  EXPECT_THAT(r.out, Not(HasSubstr("lost\r\n")));
  EXPECT_THAT(r.out, HasSubstr("C:\\>echo next\r\nnext\r\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(listing(c), "");
}

TEST(Pipes, ExistingTemporaryNameIsSkipped) {
  TempDir c;
  c.write("CMD0", "keep");
  session(c, "echo 1-1-1999 | date\n");
  EXPECT_EQ(c.read("CMD0"), "keep");
  EXPECT_EQ(listing(c), "CMD0 ");
}

TEST(TempFiles, FirstUsableCandidateDirectory) {
  tessera_testing::ShellMachine::Options o;
  o.env = {"PATH=Z:\\", "TEMP=C:\\NOPE", "TMP=C:\\T2"};
  tessera_testing::ShellMachine sm(o);
  std::filesystem::create_directory(sm.c / "T2");
  sm.c.write("T2/CMD0", "");
  char* name = make_temp_file();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "C:\\T2\\CMD1");
  EXPECT_TRUE(sm.c.exists("T2/CMD1"));
  remove_temp_file(name);
  EXPECT_FALSE(sm.c.exists("T2/CMD1"));

  char* in_root = temp_in_dir("C:\\", ".$$$");
  ASSERT_NE(in_root, nullptr);
  EXPECT_STREQ(in_root, "C:\\CMD0.$$$");
  remove_temp_file(in_root);
  EXPECT_EQ(temp_in_dir("C:\\NOPE", nullptr), nullptr);
}

TEST(Splitter, CutsStagesAndTakesNames) {
  struct Case {
    const char* line;
    int stages;
    const char* text;  // stages joined by '|'
    const char* in;
    const char* out;
    bool append;
  };
  const Case cases[] = {
      {"dir", 1, "dir", nullptr, nullptr, false},
      {"sort<a.txt|more>>b", 2, "sort|more", "a.txt", "b", true},
      {"echo a >> x > y", 1, "echo a  ", nullptr, "y", true},
      {"echo \"a|b\" 'c>d' `e>f`", 1, "echo \"a|b\" 'c>d' `e", nullptr, "f`", false},
      {"echo >", 1, "echo ", nullptr, "", false},
      {"a | b | c", 3, "a | b | c", nullptr, nullptr, false},
  };
  for (const Case& k : cases) {
    char buf[256];
    strcpy(buf, k.line);
    char* in = nullptr;
    char* out = nullptr;
    unsigned mode = 0;
    int n = split_redirections(buf, &in, &out, &mode);
    EXPECT_EQ(n, k.stages) << k.line;
    std::string joined;
    for (char* p = buf; n-- > 0; p += strlen(p) + 1) joined += std::string(joined.empty() ? "" : "|") + p;
    EXPECT_EQ(joined, k.text) << k.line;
    EXPECT_STREQ(in, k.in) << k.line;
    EXPECT_STREQ(out, k.out) << k.line;
    EXPECT_EQ(mode != 0, k.append) << k.line;
    free(in);
    free(out);
  }
}

}  // namespace
