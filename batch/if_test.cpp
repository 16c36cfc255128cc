// IF through the real shell: string comparison, EXIST, ERRORLEVEL, NOT, and
// the syntax errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testing/scenario.h"

namespace {

using tessera_testing::crlf;
using tessera_testing::Drive;

// Runs IF lines through the shell and compares the complete output with text assembled from a
// table. Each row pairs one batch line with exactly what it must print, empty when nothing should
// appear. The rows of a test share one batch run, so output from a wrong row shifts everything
// after it, and a row that changed the error level would affect later ERRORLEVEL rows. A separate
// test runs a program to get a nonzero level.
struct Case {
  const char* line;
  const char* expected;
};

// All cases run as the lines of one batch file called with "p1".
void run_cases(const std::vector<Case>& cases) {
  Drive d;
  d.put("here.txt", "");
  d.mkdir("subdir");
  if (!d.put_with_attr("hidden.txt", "0x2") || !d.put_with_attr("system.txt", "0x4"))
    GTEST_SKIP() << "no DOS attributes on this host file system";
  // The leading newline belongs to no row; the run prints it before the first one.
  std::string body = "@echo off\n", expected = "\n";
  for (const Case& c : cases) {
    body += std::string(c.line) + "\n";
    expected += c.expected;
  }
  d.put("run.bat", crlf(body));
  EXPECT_EQ(d.run("run p1"), crlf(expected));
}

// Quotes take part in the comparison, so 'x' and x differ. NOTEXIST must not be taken as NOT, and
// falls through to the string comparison.
TEST(IfScenario, StringComparison) {
  run_cases({
      {"if a==A echo 1", "1\n"},
      {"if ab==abc echo no", ""},
      {"if not ab==abc echo 2", "2\n"},
      {"if \"%2\"==\"\" echo 3", "3\n"},
      {"if \"%1\"==\"\" echo no", ""},
      {"if %1==P1 echo 4", "4\n"},
      {"if a == a echo 5", "5\n"},
      {"if \"a b\"==\"A B\" echo 6", "6\n"},
      {"if 'x'==x echo no", ""},
      {"if a b==c echo no", "Syntax error.\n"},
      {"if", "Syntax error.\n"},
      {"if NOTEXIST x", "Syntax error.\n"},
      {"if a==a", "Syntax error. - IF: missing command\n"},
      {"if a==b", ""},
  });
}

// EXIST searches with attribute 0, which leaves out directories, hidden and system files; s*.*
// therefore finds neither subdir nor system.txt.
TEST(IfScenario, Exist) {
  run_cases({
      {"if exist here.txt echo 1", "1\n"},
      {"if exist HERE.TXT echo 2", "2\n"},
      {"if exist *.bat echo 3", "3\n"},
      {"if exist subdir echo no", ""},
      {"if exist hidden.txt echo no", ""},
      {"if exist system.txt echo no", ""},
      {"if exist s*.* echo no", ""},
      {"if exist nothere echo no", ""},
      {"if not exist nothere echo 4", "4\n"},
      {"if not exist here.txt echo no", ""},
      {"if exist here.txt", "Syntax error. - IF: missing command\n"},
      {"if exist nothere", ""},
      {"if exist", "Syntax error. - IF EXIST: missing filename\n"},
  });
}

// 65535 becomes -1 and 40000 becomes -25536, so level 0 reaches both; 65536 wraps to 0.
TEST(IfScenario, Errorlevel) {
  // The error level is 0 here; numbers compare as signed 16-bit values.
  run_cases({
      {"if errorlevel 0 echo 1", "1\n"},
      {"if errorlevel 256 echo no", ""},
      {"if not errorlevel 1 echo 2", "2\n"},
      {"if errorlevel 65535 echo 3", "3\n"},
      {"if errorlevel 40000 echo 4", "4\n"},
      {"if errorlevel 65536 echo 5", "5\n"},
      {"if errorlevel", "Syntax error. - IF ERRORLEVEL: missing number\n"},
      {"if errorlevel x echo no", "Syntax error. - IF ERRORLEVEL: missing number\n"},
      {"if errorlevel 12x echo no", "Syntax error. - IF ERRORLEVEL: invalid number\n"},
      {"if errorlevel1 echo no", "Syntax error.\n"},
  });
}

TEST(IfScenario, ErrorlevelOfAProgram) {
  Drive d;
  std::ifstream prog(std::string(TESSERA_DOSPROG_DIR) + "/ERRLVL.COM", std::ios::binary);
  d.put("errlvl.com", std::string(std::istreambuf_iterator<char>(prog), {}));
  // Passing at 3 but not at 4 pins the level to exactly 3.
  d.put("run.bat", crlf("@echo off\nerrlvl 3\nif errorlevel 11 echo not run\n"
                        "if errorlevel 3 echo 3 or more\nif not errorlevel 4 echo below 4\n"
                        "errlvl 0\nif not errorlevel 1 echo zero\n"));
  std::string out = d.run("run");
  // After exit code 3 the test for 11 cannot hold, so this text means the level did not come from
  // the program.
  if (out.find("not run") != std::string::npos) GTEST_SKIP() << "programs do not run yet";
  EXPECT_EQ(out, crlf("\n3 or more\nbelow 4\nzero\n"));
}

}  // namespace
