// The small built-in commands through the tessera binary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::EndsWith;
using tessera_testing::HasSubstr;
using tessera_testing::HasSubstrsInOrder;
using tessera_testing::Not;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

// Starts a new shell for one command, so no switch setting survives from one call to the next.
// keys is what the command itself can read as input.
std::string run_c(const TempDir& c, const std::string& line, const std::string& keys = "") {
  return run_tessera_on(c.path(), {"/C", line}, keys).out;
}

// Types keys at the prompt of a single shell, so later lines see the state that earlier ones set.
// The harmless REM only gets the shell started, and the result holds the prompts and the typed
// lines as well.
std::string session(const TempDir& c, const std::string& keys) {
  return run_tessera_on(c.path(), {"/K", "rem"}, keys).out;
}

TEST(Builtins, OnOffSwitches) {
  TempDir c;
  EXPECT_EQ(run_c(c, "break maybe"), "Must specify ON or OFF.\r\n\r\n");
  EXPECT_EQ(run_c(c, "verify 1"), "Must specify ON or OFF.\r\n\r\n");
  EXPECT_EQ(run_c(c, "qxdebug"), "DEBUG output is off\r\n\r\n");
  // Setting and showing must share one session, because a switch set under run_c would be gone
  // with its shell.
  EXPECT_EQ(session(c, "break ON\nbreak\nverify on\nverify\nverify OFF\nverify\n"),
            "\r\nC:\\>break ON\r\n\r\nC:\\>break\r\nBREAK is on\r\n\r\n"
            "C:\\>verify on\r\n\r\nC:\\>verify\r\nVERIFY is on\r\n\r\n"
            "C:\\>verify OFF\r\n\r\nC:\\>verify\r\nVERIFY is off\r\n\r\nC:\\>");
}

// With echo off there is no prompt and no blank line after a command.
TEST(Builtins, EchoState) {
  TempDir c;
  // The typed lines still appear while echo is off; what goes away is the prompt before them and
  // the blank line after each command. Both are back once "echo on" has run.
  EXPECT_EQ(session(c, "ECHO OFF\necho\necho on\n"),
            "\r\nC:\\>ECHO OFF\r\necho\r\nECHO is off\r\necho on\r\n\r\nC:\\>");
}

TEST(Builtins, DebugTraces) {
  TempDir c;
  std::string out = session(c, "qxdebug on\necho x\n");
  EXPECT_THAT(out, HasSubstr("[free memory: near="));
  // This line needs an earlier check in the same shell, since the first one has no figures to
  // compare with.
  EXPECT_THAT(out, HasSubstr("[changed    : near="));
  // ECHO receives its arguments with the leading blank, hence the two blanks in its trace, and
  // drops that blank before it prints "x".
  EXPECT_THAT(out, HasSubstr("[parsecommandline (echo x)]\r\n[alias expanded to (echo x)]\r\n"
                             "CMD 'echo' : ' x'\r\n[ECHO:  x]\r\nx\r\n"));
}

TEST(Builtins, VerOptions) {
  TempDir c;
  const std::string banner = "\r\nTessera 1.0\r\n";
  std::string plain = run_c(c, "ver");
  EXPECT_THAT(plain, StartsWith(banner));
  EXPECT_THAT(plain, HasSubstr("VER /W"));

  // Cutting off the banner leaves the warranty text alone, so it can be looked for at the end of
  // the combined output below.
  std::string warranty = run_c(c, "ver /w").substr(banner.size());
  std::string both = run_c(c, "ver /R /w");
  EXPECT_THAT(both, StartsWith(banner + "DOS version 5.0\r\nQuillix kernel"));
  EXPECT_THAT(both, EndsWith(warranty));
  // The second /r cancels the first, so no version is shown. The switches were still counted,
  // which keeps the notice of a plain VER away too.
  EXPECT_EQ(run_c(c, "ver /r /r"), banner + "\r\n");

  EXPECT_EQ(run_c(c, "ver /r:x"), banner + "Option \"r\" cannot have an argument\r\n\r\n");
  EXPECT_EQ(run_c(c, "ver /q"), banner + "Invalid switch. - /q\r\n\r\n");

  // The switches start cleared at every VER.
  std::string twice = session(c, "ver /r\nver /r\n");
  // If the flag outlived a command, the second /r would turn it off again and the version would
  // appear once only.
  EXPECT_THAT(twice, HasSubstrsInOrder({"DOS version", "DOS version"}));
}

// Eight names to a line, the first seven in ten columns, in table order.
TEST(Builtins, CommandList) {
  TempDir c;
  std::istringstream out(run_c(c, "?"));
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, "Internal commands available:\r");
  std::vector<std::string> names;
  std::string last;
  // The list ends at the blank line that comes before the features.
  while (std::getline(out, line) && line != "\r") {
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    size_t count = 0;
    // Names start at multiples of ten. The last one on a full line has no padding, so find gives
    // npos and substr keeps the whole field.
    for (size_t at = 0; at < line.size(); at += 10, ++count) {
      std::string field = line.substr(at, 10);
      names.push_back(field.substr(0, field.find(' ')));
    }
    EXPECT_LE(count, 8u) << line;
    if (!last.empty()) {
      // A line is checked only once another follows it, because the final line may hold fewer than
      // eight names. names already includes the current line, so its count is skipped to reach the
      // last name before it: with 16 names and a count of 8 that is index 7. The 70 is seven
      // columns of ten.
      EXPECT_EQ(last.size(), 70 + names[names.size() - count - 1].size()) << last;
    }
    last = line;
  }
  std::vector<std::string> table;
  // The expected names come from the shell's own table, so a new built-in command needs no change
  // here.
  for (const builtin_entry* e = builtin_table; e->name; ++e) table.push_back(e->name);
  EXPECT_EQ(names, table);
  std::getline(out, line);
  EXPECT_EQ(line, "Features available: [aliases] [history] [filename completion] "
                  "[start logging] \r");
}

TEST(Builtins, PauseWaitsForOneKey) {
  TempDir c;
  EXPECT_EQ(run_c(c, "pause", "x"), "Press any key to continue . . .\r\n\r\n");
  // PAUSE takes the "x" without showing it, and the rest of the input, "echo done", is read as the
  // next command.
  EXPECT_EQ(session(c, "pause Hit a key\nxecho done\n"),
            "\r\nC:\\>pause Hit a key\r\nHit a key\r\n\r\nC:\\>echo done\r\ndone\r\n\r\nC:\\>");
}

TEST(Builtins, Ctty) {
  TempDir c;
  EXPECT_THAT(run_c(c, "ctty"),
              StartsWith("Changes the terminal device used to control your system."));
  std::string bad = run_c(c, "ctty nosuch:");
  EXPECT_THAT(bad, StartsWith("[fd #0 is"));
  EXPECT_THAT(bad, HasSubstr("]\r\nInvalid or no read-write device 'nosuch:'.\r\n"));
  // A plain file is no terminal, and it is left as it was.
  c.write("DATA.TXT", "keep me\r\n");
  EXPECT_THAT(run_c(c, "ctty data.txt"),
              HasSubstr("Invalid or no read-write device 'data.txt'.\r\n"));
  EXPECT_EQ(c.read("DATA.TXT"), "keep me\r\n");
  // After CTTY NUL nothing more is shown and the input has ended.
  auto r = run_tessera_on(c.path(), {"/K", "rem"}, "ctty nul:\necho gone\n");
  EXPECT_THAT(r.out, Not(HasSubstr("gone")));
  EXPECT_EQ(r.status, 0);
  // Nobody answers behind AUX or CLOCK$: the session ends instead of asking
  // them for ever, and what is left of the script does not run.
  for (const char* device : {"aux", "clock$"}) {
    SCOPED_TRACE(device);
    r = run_tessera_on(c.path(), {"/K", "rem"}, std::string("ctty ") + device + "\necho gone\n");
    // A shell that kept asking the silent device would never finish by itself, so this is the
    // check that it gave up.
    EXPECT_FALSE(r.timed_out);
    EXPECT_THAT(r.out, Not(HasSubstr("gone")));
  }
}

TEST(Builtins, FixedTexts) {
  TempDir c;
  EXPECT_EQ(run_c(c, "doskey"), "DOSKEY features are already enabled in the shell.\r\n\r\n");
  // The one blank line is what follows a command at echo on; REM itself prints nothing.
  EXPECT_EQ(run_c(c, "rem echo nothing"), "\r\n");
}

}  // namespace
