// Scenarios through the tessera binary: critical errors answered at the
// keyboard, Ctrl-C at the prompt, and the input commands end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

// What a session printed from its first prompt on.
std::string from_first_prompt(const std::string& out) {
  size_t first = out.find("C:\\>");
  return first == std::string::npos ? out : out.substr(first);
}

std::string session(const std::vector<std::string>& args, const std::string& keys) {
  return from_first_prompt(run_tessera(args, keys).out);
}

// D: is C:'s SUB, which the first line removes: from then on every use of
// D: is a critical error (drive not ready).
struct GoneDrive : TempDir {
  std::vector<std::string> args(const std::vector<std::string>& more = {}) {
    std::filesystem::create_directory(*this / "sub");
    std::vector<std::string> a = {"--drive", "C=" + path(), "--drive", "D=" + (*this / "sub")};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // What a session showed after its first line removed SUB.
  std::string session(const std::string& keys) {
    std::string out = run_tessera(args(), "rd sub\n" + keys).out;
    const std::string removed = "RMDIR: 'sub'\r\n\r\n";
    size_t at = out.find(removed);
    return at == std::string::npos ? out : out.substr(at + removed.size());
  }
};

const std::string kNotReady = "\n\r\nDrive Not Ready error on drive D\n\rAbort, Retry, or Fail?";

TEST(CriticalErrorScenario, EachAnswerAtTheKeyboard) {
  GoneDrive c;
  const std::string cmd = "C:\\>echo x > d:\\f.txt\r\n";
  const std::string refused = "\n\rCan not redirect output to file d:\\f.txt.\r\n\r\n";
  const std::string next = "C:\\>echo next\r\nnext\r\n\r\nC:\\>";
  struct {
    const char* keys;
    std::string shown;
  } cases[] = {
      // Abort ends the command: nothing more of it is done or said.
      {"a", cmd + kNotReady + "a\n\r" + next},
      {"f", cmd + kNotReady + "f\n\r" + refused.substr(2) + next},
      // Retry meets the error again; Ignore is not allowed here and fails.
      {"rF", cmd + kNotReady + "r\n\r" + kNotReady + "F\n\r" + refused.substr(2) + next},
      {"i", cmd + kNotReady + "i\n\r" + refused.substr(2) + next},
      // Other keys ask again.
      {"xf", cmd + kNotReady + "x\n\r" + kNotReady + "f\n\r" + refused.substr(2) + next},
      // The fifth error in a row is failed without asking.
      {"rrrr", cmd + kNotReady + "r\n\r" + kNotReady + "r\n\r" + kNotReady + "r\n\r" +
                   kNotReady + "r\n\rFail on INT24\n\r" + refused.substr(2) + next},
  };
  for (auto& c_ : cases)
    EXPECT_EQ(c.session(std::string("echo x > d:\\f.txt\n") + c_.keys + "echo next\n"), c_.shown)
        << c_.keys;
}

TEST(CriticalErrorScenario, QuestionReachesTheScreenWhenOutputGoesToTheFailingDevice) {
  TempDir c;
  std::string shown = session({"--drive", "C=" + c.path()}, "echo x > prn\nf");
  EXPECT_THAT(shown, HasSubstr("Write Fault error on PRN\n\rAbort, Retry, Fail, or Ignore?f"));
}

TEST(CriticalErrorScenario, AtTheEndOfInputAPipeStageFailsAtOnce) {
  // Handle 0 is the pipe's file, but the question is the keyboard's, and no key can come.
  GoneDrive c;
  c.write("T.BAT", "@echo off\r\nrd sub\r\necho x | echo y > d:\\f\r\n");
  auto r = run_tessera(c.args({"/C", "t"}));
  EXPECT_EQ(r.out, "\r\nRMDIR: 'sub'\r\n" + kNotReady + "\n\rCan not redirect output to file d:\\f.\r\n");
  EXPECT_EQ(r.status, 0);
}

TEST(CriticalErrorScenario, AutoFailAsksNothing) {
  GoneDrive c;
  c.write("T.BAT", "@echo off\r\nrd sub\r\necho x > d:\\f.txt\r\n");
  auto r = run_tessera(c.args({"/F", "/C", "t"}));
  EXPECT_EQ(r.out, "\r\nRMDIR: 'sub'\r\nCan not redirect output to file d:\\f.txt.\r\n");
}

TEST(CriticalErrorScenario, ReadOnlyDriveCStartsAndRefusesAWrite) {
  TempDir c;
  // The start-up log lives outside the drive: the shell starts, and a write
  // to the drive is refused without a question.
  auto r = run_tessera({"--drive", "C=" + c.path() + ",ro", "/C", "echo no > f.txt"}, "f");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Can not redirect output to file f.txt.\r\n\r\n");
  EXPECT_FALSE(c.exists("f.txt") || c.exists("F.TXT"));
}

TEST(CtrlCScenario, CtrlCAtThePromptErasesTheLineAndTheShellGoesOn) {
  TempDir c;
  std::string out = session({"--drive", "C=" + c.path()}, "ab\x03" "echo alive\n\x03\necho still\n");
  // The second Ctrl-C waits in the keyboard while the shell writes: DOS
  // shows ^C and the handler notes the break, which the next prompt takes
  // without losing the Enter typed after it.
  EXPECT_EQ(out,
            "C:\\>ab  echo alive\r\nalive\r\n\r\n"
            "^C\r\nC:\\>\r\nC:\\>echo still\r\nstill\r\n\r\nC:\\>");
}

TEST(CtrlCScenario, AChildEndedByCtrlCCostsNoKeyOfTheNextLine) {
  TempDir c;
  std::filesystem::copy_file(std::string(TESSERA_DOSPROG_DIR) + "/WAITKEY.COM", c / "WAITKEY.COM");
  // Ctrl-C waits until the child waits for a key: typed ahead, it could
  // end the child before it says so.
  auto r = tessera_testing::run_tessera_steps(
      {"--drive", "C=" + c.path()}, "waitkey\n",
      {{tessera_testing::shows("waiting\r\n"), "\x03" "echo hello\n"}});
  EXPECT_EQ(from_first_prompt(r.out),
            "C:\\>waitkey\r\nwaiting\r\n^C\r\n\r\nC:\\>echo hello\r\nhello\r\n\r\nC:\\>");
}

TEST(InputScenario, AliasPromptAndHistoryCommands) {
  TempDir c;
  std::string out = session({"--drive", "C=" + c.path()},
                            "alias say=echo\nSAY hi\n*say hi\nalias\nhistory 300\nhistory\n"
                            "prompt $n$g\n");
  EXPECT_EQ(out,
            "C:\\>alias say=echo\r\n\r\n"
            "C:\\>SAY hi\r\nhi\r\n\r\n"
            "C:\\>*say hi\r\nBad command or filename.\r\n\r\n"
            "C:\\>alias\r\nsay=echo\r\n\r\n"
            "C:\\>history 300\r\n\r\n"
            "C:\\>history\r\nHistory size is 300 bytes.\r\n\r\n"
            "C:\\>prompt $n$g\r\n\r\nC>");
}

TEST(InputScenario, KeysPastAFullLineBeepWithoutHoldingUpTheScript) {
  TempDir c;
  // 46 keys past the 254-character limit: each beeps, and none holds up the rest.
  std::string typed = "echo " + std::string(295, 'a') + "\necho done\n";
  auto r = run_tessera({"--drive", "C=" + c.path()}, typed);
  std::string shown = "C:\\>echo " + std::string(249, 'a') + "\r\n" + std::string(249, 'a') + "\r\n";
  EXPECT_THAT(r.out, HasSubstr(shown));
  EXPECT_THAT(r.out, HasSubstr("C:\\>echo done\r\ndone\r\n"));
}

TEST(InputScenario, ALastLineWithoutItsLineEndRuns) {
  TempDir c;
  auto r = run_tessera({"--drive", "C=" + c.path()}, "echo a\necho b");
  EXPECT_THAT(r.out, HasSubstr("C:\\>echo a\r\na\r\n"));
  EXPECT_THAT(r.out, HasSubstr("C:\\>echo b\r\nb\r\n"));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
