// FOR loops through the real shell: sets, wildcards, nesting, CALL and GOTO
// inside loops, the echo state, and every syntax error.
#include <gtest/gtest.h>

#include "testing/scenario.h"

namespace {

using tessera_testing::crlf;
using tessera_testing::Drive;

// The bodies write %%a because a batch line turns %% into %, and FOR then sees %a.
struct Case {
  const char* lines;     // batch file body after "@echo off"
  const char* expected;  // what it prints
};

// Runs each case as a batch file on a drive with SUB\A.TXT, SUB\B.TXT, a
// directory SUB\D.TXT, a hidden SUB\H.TXT and a system SUB\S.TXT (never
// matched), and a helper SHOW.BAT.
void run_cases(const std::vector<Case>& cases) {
  // The cases share this drive; only run.bat is replaced between them.
  Drive d;
  d.put("sub/b.txt", "");
  d.put("sub/a.txt", "");
  d.mkdir("sub/d.txt");
  // GTEST_SKIP returns from this helper alone, which is enough as long as the tests do nothing
  // after calling it.
  if (!d.put_with_attr("sub/h.txt", "0x2") || !d.put_with_attr("sub/s.txt", "0x4"))
    GTEST_SKIP() << "no DOS attributes on this host file system";
  d.put("show.bat", crlf("echo in %1\n"));
  for (const Case& c : cases) {
    d.put("run.bat", crlf(std::string("@echo off\n") + c.lines));
    EXPECT_EQ(d.run("run"), crlf(std::string("\n") + c.expected)) << c.lines;
  }
}

// A pattern without a match is handed out as written, as *.xyz shows. The loop letter is
// case-sensitive: %A is not replaced in a loop over %a, and the later expansion drops its %.
TEST(ForScenario, ItemsAndWildcards) {
  run_cases({
      {"for %%a in (1,2;3) do echo %%a\n", "1\n2\n3\n"},
      {"for %%x in (sub\\*.txt *.xyz last) do echo [%%x]\n",
       "[sub\\A.TXT]\n[sub\\B.TXT]\n[*.xyz]\n[last]\n"},
      {"for %%a in () do echo never\necho done\n", "done\n"},
      {"for %%a in (x) do echo %%A %%a%%a\n", "A xx\n"},
      {"FOR %%Q IN (sub\\a?txt sub\\a.txt) DO echo %%Q\n", "sub\\a?txt\nsub\\a.txt\n"},
  });
}

// While a loop runs, its own context is innermost, so %0 and %1 are the items still to come: with
// 1 2 3 4 the first pass prints 1 2 3. A GOTO in a plain loop leaves the loop and jumps in
// run.bat. Under CALL it acts on the context CALL pushed, so run.bat simply goes on with "here".
TEST(ForScenario, LoopsInteractWithTheBatchStack) {
  run_cases({
      {"for %%a in (1 2) do for %%b in (x y) do echo %%a%%b\n", "1x\n1y\n2x\n2y\n"},
      {"for %%a in (1 2) do call show %%a\necho after\n", "in 1\nin 2\nafter\n"},
      {"for %%a in (1 2) do show %%a\necho never\n", "in 1\n"},
      {"call for %%a in (1 2) do echo %%a\necho after\n", "1\n2\nafter\n"},
      {"call for %%a in (1 2) do show %%a\necho after\n", "in 1\nafter\n"},
      {"call for %%a in (1 2) do goto out\necho here\n:out\necho out\n", "here\nout\n"},
      {"for %%a in (1 2 3) do goto out\necho skipped\n:out\necho out\n", "out\n"},
      {"for %%a in (sub\\*.txt) do shift down\necho done\n", "done\n"},
      {"for %%a in (1 2 3 4) do echo %%a %%0 %%1\n", "1 2 3\n2 3 4\n3 4\n4\n"},
      {"for %%a in (1) do echo on\necho\n", "\nECHO is off\n"},
  });
}

// Each line breaks one rule, in the order in which FOR checks them; "in(1)" and "doecho" fail
// because the keyword must stand as a separate word.
TEST(ForScenario, SyntaxErrors) {
  run_cases({
      {"for a in (1) do echo x\n", "Bad varable specification.\n"},
      {"for %%1 in (x) do echo x\n", "Bad varable specification.\n"},
      {"for %%ab in (x) do echo x\n", "Bad varable specification.\n"},
      {"for %%a (1) do echo x\n", "IN missing in FOR statement.\n"},
      {"for %%a in(1) do echo x\n", "IN missing in FOR statement.\n"},
      {"for %%a in 1) do echo x\n", "One or both paraentheses missing.\n"},
      {"for %%a in (1 do echo x\n", "One or both paraentheses missing.\n"},
      {"for %%a in (1) echo x\n", "DO missing in FOR statement.\n"},
      {"for %%a in (1) doecho x\n", "DO missing in FOR statement.\n"},
      {"for %%a in (1) do\n", "No command after DO statement.\n"},
  });
}

// The line in the file has only 153 characters, but the first item expands to 5 + 3 * 120 = 365.
// That command is refused and the loop still goes on to y.
TEST(ForScenario, CommandTooLongIsRefused) {
  std::string items(120, 'x');
  std::string lines = "for %%a in (" + items + " y) do echo %%a%%a%%a\n";
  run_cases({{lines.c_str(), "Line too long.  Can not execute command.\nyyy\n"}});
}

// Outside a batch file a single % is written, and with echo on each generated command appears
// behind the prompt.
TEST(ForScenario, AtThePrompt) {
  Drive d;
  EXPECT_EQ(d.run("for %a in (1 2) do echo %a"),
            crlf("\nC:\\>echo 1\n1\n\nC:\\>echo 2\n2\n\n"));
}

}  // namespace
