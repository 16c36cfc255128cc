// The command loop and dispatcher seen through the tessera binary: % expansion,
// where a command's arguments start, help requests, drive changes, and the
// errors for words that name nothing.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

struct Case {
  const char* line;
  const char* out;
};

// Each line runs as COMMAND /C; echo is on, so a blank line follows the command.
TEST(CommandLine, RunsOneCommandPerLine) {
  const Case cases[] = {
      {"echo hello  world", "hello  world\r\n\r\n"},
      {"echo    leading", "leading\r\n\r\n"},
      {"echo.", "\r\n\r\n"},
      {"echo:x", "x\r\n\r\n"},
      {"ECHO", "ECHO is on\r\n\r\n"},
      {"echo.on", "\r\n"},
      {"echo off", ""},
      {"echo a\tb", "a b\r\n\r\n"},
      {"ver.x", "Syntax error.\r\n\r\n"},
      {"ver,/x", "\r\nTessera 1.0\r\nInvalid switch. - /x\r\n\r\n"},
      {"ver/x", "\r\nTessera 1.0\r\nInvalid switch. - /x\r\n\r\n"},
      {"foo*", "Bad command or filename.\r\n\r\n"},
      {"nosuch arg", "Bad command or filename.\r\n\r\n"},
      {"@echo hidden", "Bad command or filename.\r\n\r\n"},
      {"\"echo\" x", "Bad command or filename.\r\n\r\n"},
      {"q:", "Invalid drive specification.\r\n\r\n"},
      {"z:", "\r\n"},
  };
  TempDir c;
  for (const Case& k : cases) {
    auto r = run_tessera_on(c.path(), {"/C", k.line});
    EXPECT_EQ(r.out, k.out) << k.line;
    EXPECT_EQ(r.status, 0) << k.line;
  }
}

TEST(CommandLine, ExpandsPercentReferences) {
  const Case cases[] = {
      {"echo 100%%", "100%\r\n\r\n"},
      {"echo 50% off", "50 off\r\n\r\n"},
      {"echo at end %", "at end %\r\n\r\n"},
      {"echo a%undefined%b", "ab\r\n\r\n"},
      {"echo [%path%]", "[Z:\\]\r\n\r\n"},
      {"echo %1 %9 %0", "%1 %9 %0\r\n\r\n"},
      {"echo %?", "0\r\n\r\n"},
      // The loop variable of a FOR typed at the prompt survives the expansion.
      {"for %a in (x) do echo %a", "\r\nC:\\>echo x\r\nx\r\n\r\n"},
  };
  TempDir c;
  for (const Case& k : cases) EXPECT_EQ(run_tessera_on(c.path(), {"/C", k.line}).out, k.out) << k.line;
}

// 254 characters after expansion run; one more is refused and nothing runs.
TEST(CommandLine, LimitsTheExpandedLine) {
  TempDir c;
  c.write("T.BAT", "@echo %1%1%2\r\n");
  std::string a124(124, 'a');
  auto r = run_tessera_on(c.path(), {"/K", "rem"}, "t " + a124 + " y\nt " + a124 + " yy\n");
  std::string ran = a124 + a124 + "y\r\n";
  EXPECT_THAT(r.out, HasSubstr(ran));
  EXPECT_THAT(r.out, HasSubstr("Line too long.  Can not execute command.\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr(a124 + a124 + "yy")));

  // A FOR variable that no longer fits whole is no reason to cut it in half.
  std::string x232(232, 'x');
  r = run_tessera_on(c.path(), {"/K", "rem"}, "set X=" + x232 + "\nfor %a in (%X%) do echo %a\n");
  EXPECT_THAT(r.out, HasSubstr("Line too long.  Can not execute command.\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("echo %\r\n")));
}

TEST(CommandLine, HelpRequestAnywhereInTheArguments) {
  TempDir c;
  for (const char* line : {"echo /?", "rem x/?y", "ver/?"}) {
    auto r = run_tessera_on(c.path(), {"/C", line});
    EXPECT_THAT(r.out,
                StartsWith(line[0] == 'e' ? "Displays messages, or turns command-echoing on or off."
                           : line[0] == 'r' ? "Records comments (remarks)"
                                            : "Displays the Quillix command shell version"))
        << line << ": " << r.out;
  }
}

TEST(CommandLine, DriveChangeAndStartedProgramsPrintNothing) {
  TempDir c;
  // mov ax,4C00h; int 21h
  c.write("QUIET.COM", std::string("\xB8\x00\x4C\xCD\x21", 5));
  auto r = run_tessera_on(c.path(), {"/K", "rem"}, "z:\nq:\nc:\nquiet\n");
  EXPECT_EQ(r.out,
            "\r\nC:\\>z:\r\n\r\nZ:\\>q:\r\nInvalid drive specification.\r\n\r\n"
            "Z:\\>c:\r\n\r\nC:\\>quiet\r\n\r\nC:\\>");
}

}  // namespace
