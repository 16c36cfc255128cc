/*
 * Checks the launcher at two levels. The LaunchOptions tests call the option parser, the tail
 * builder and the code page conversion directly, while the Launcher tests run the whole program
 * through run_tessera or run_tessera_on and look at its exit status, output and error text. A run
 * that needs a drive C gets the directory of a fresh TempDir, so no test sees files left by
 * another. Typed keys are handed to a run as one string, and its end is the end of the input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "app/shell_tail.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::HasSubstrTimes;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

// The parser starts at argv[1], so a program name goes in front; `args` is a copy, which leaves
// the caller's list as it was.
bool parse(std::vector<const char*> args, LaunchOptions* opt, std::string* error) {
  args.insert(args.begin(), "tessera");
  return parse_launch_options(int(args.size()), args.data(), opt, error);
}

TEST(LaunchOptions, DrivesClockAndShellArguments) {
  LaunchOptions opt;
  std::string error;
  ASSERT_TRUE(parse({"--drive", "d=/data,ro,label=DATA,serial=12AB-cd34,free=5000",
                     "--drive=E=/e", "--clock", "2000-03-28T09:05:07", "--raw", "/C", "dir",
                     "--drive"},
                    &opt, &error))
      << error;
  // The option gave a lower-case 'd', but drives are keyed by upper-case letter.
  const machine::MountOptions& d = opt.drives.at('D');
  EXPECT_EQ(d.host_dir, "/data");
  EXPECT_TRUE(d.read_only);
  EXPECT_EQ(d.label, "DATA");
  // The serial is read as hexadecimal in either letter case, with the four digits before the dash
  // as the high half.
  EXPECT_EQ(d.serial, 0x12ABCD34u);
  EXPECT_EQ(d.free_bytes, 5000u);
  EXPECT_EQ(opt.drives.at('E').host_dir, "/e");
  EXPECT_FALSE(opt.drives.at('E').read_only);
  ASSERT_TRUE(opt.clock);
  EXPECT_EQ(opt.clock->year, 2000);
  EXPECT_EQ(opt.clock->second, 7);
  EXPECT_TRUE(opt.raw);
  // Everything from the first word that is no launcher option belongs to the shell.
  EXPECT_EQ(opt.shell_args, (std::vector<std::string>{"/C", "dir", "--drive"}));
  // Each word gets a blank in front, the first one included, as in a DOS command tail.
  EXPECT_EQ(shell_tail(opt.shell_args, &error), " /C dir --drive");
}

TEST(LaunchOptions, DoubleDashEndsTheLauncherOptions) {
  LaunchOptions opt;
  std::string error;
  ASSERT_TRUE(parse({"--raw", "--", "--help"}, &opt, &error));
  // The "--" itself is dropped, and the --help behind it goes to the shell instead of asking for
  // the launcher's own help.
  EXPECT_FALSE(opt.help);
  EXPECT_EQ(opt.shell_args, std::vector<std::string>{"--help"});
}

TEST(LaunchOptions, BadOptionsAreRefused) {
  const std::vector<std::vector<const char*>> cases = {
      {"--drive"},
      {"--drive", "C"},
      {"--drive", "1=/x"},
      {"--drive", "C="},
      {"--drive", "C=/x,rw"},
      {"--drive", "C=/x,serial=12345678"},
      {"--drive", "C=/x,serial=12G4-0000"},
      {"--drive", "C=/x,free=-1"},
      {"--drive", "C=/x,label=TWELVE_CHARS"},
      {"--drive", "C=/x", "--drive", "c=/y"},
      {"--clock", "2001-02-29T00:00:00"},
      {"--clock", "2000-01-01 00:00:00"},
      {"--clock", "2000-01-01T24:00:00"},
      {"--clock", "2000-01-01T00:00:00Z"},
      {"--raw=1"},
      {"--memory", "0"},
      {"--memory", "2049"},
      {"--memory", "16M"},
      {"--xms", "maybe"},
      {"--ems"},
      {"--bogus"},
  };
  for (const auto& c : cases) {
    // Fresh options for each case: a drive left over from an earlier one would make a later "C="
    // fail as a duplicate letter and hide what is being tested. Only the case with "C=" and "c="
    // is meant to fail that way.
    LaunchOptions opt;
    std::string error;
    EXPECT_FALSE(parse(c, &opt, &error)) << c.back();
    EXPECT_FALSE(error.empty()) << c.back();
  }
  // A label that is too long is refused with the limit named.
  LaunchOptions opt;
  std::string error;
  // TWELVE_CHARS is 12 characters long, one above the limit.
  EXPECT_FALSE(parse({"--drive", "C=/x,label=TWELVE_CHARS"}, &opt, &error));
  EXPECT_THAT(error, HasSubstr("at most 11 characters"));
}

TEST(LaunchOptions, ArgumentsTurnIntoCodePage437) {
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {
      {"plain", "plain"},   {"caf\xC3\xA9", "caf\x82"}, {"\xC3\xBC", "\x81"},
      {"\xE2\x94\x80", "\xC4"}, {"\xE2\x82\xAC", "?"},    {"\xE9t\xE9", "\xE9t\xE9"},
      {"a\xC3", "a\xC3"},
  };
  // The euro sign is valid UTF-8 but not in the code page, hence '?'. The last two cases are no
  // UTF-8: 0xE9 begins a sequence that the 't' breaks off, and a final 0xC3 lacks its second byte,
  // so these bytes stay as they are.
  for (auto c : cases) EXPECT_EQ(utf8_to_cp437(c.host), c.dos) << c.host;
}

TEST(Launcher, HelpVersionAndBadOptions) {
  for (const char* h : {"--help", "-h"}) {
    auto help = run_tessera({h});
    EXPECT_EQ(help.status, 0) << h;
    EXPECT_THAT(help.out, StartsWith("Usage: tessera")) << h;
  }
  auto version = run_tessera({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Tessera 1.0\n");
  // The last: a command tail one character longer than DOS can pass (126).
  for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"},
                                       {"--drive", "C=/nonexistent/tessera-dir", "/C", "rem"},
                                       {"/C", "echo", std::string(118, 'a')}}) {
    // The parser refuses the first case, launch the other two: one at the mount, one at the tail
    // length. " /C" is 3 characters, " echo" 5 and the blank with 118 letters 119, so 127 in all.
    auto run = run_tessera(bad);
    EXPECT_EQ(run.status, 2) << bad[0];
    EXPECT_EQ(run.out, "") << bad[0];
    EXPECT_THAT(run.err, StartsWith("tessera: "));
  }
}

TEST(Launcher, RunsTheShellOnTheGivenDrive) {
  TempDir c;
  auto run = run_tessera_on(c.path(), {"/C", "echo", "hi"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "hi\r\n\r\n");
  EXPECT_FALSE(c.exists("TESSERA.LOG"));  // the start-up log lives elsewhere
  // The longest tail DOS can pass runs whole.
  std::string longest(117, 'a');
  // One letter fewer than the refused case: 3 + 5 + 118 makes exactly 126.
  EXPECT_EQ(run_tessera_on(c.path(), {"/C", "echo", longest}).out, longest + "\r\n\r\n");
}

TEST(Launcher, TextCrossesIntoTheCodePageAndBack) {
  TempDir c;
  EXPECT_EQ(run_tessera_on(c.path(), {"/C", "echo", "caf\xC3\xA9"}).out, "caf\xC3\xA9\r\n\r\n");
  // With --raw neither the arguments nor the output are converted, so the byte 0x82 goes in and
  // comes out unchanged.
  EXPECT_EQ(run_tessera_on(c.path(), {"--raw", "/C", "echo", "caf\x82"}).out, "caf\x82\r\n\r\n");
}

TEST(Launcher, CurrentDirectoryIsDriveCByDefault) {
  TempDir c;
  // No --drive is given, so mount_all falls back to the current directory. The last argument
  // behind /C joins the tail unquoted, which lets the shell act on the '>' and create the file.
  auto run = run_tessera({"/C", "rem > made"}, "", c.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(c.exists("MADE"));
}

TEST(Launcher, ExitStatusIsTheShellsExitCode) {
  TempDir c;
  // A start-up log that cannot be opened ends the run as it ends the shell.
  auto run = run_tessera_on(c.path(), {"--log", c / "none/t.log", "/C", "rem"});
  EXPECT_EQ(run.status, 125);
  EXPECT_THAT(run.err, HasSubstr("tessera: cannot open the log file " + (c / "none/t.log")));
}

TEST(Launcher, TypedSessionEndsAtTheEndOfInput) {
  TempDir c;
  auto run = run_tessera_on(c.path(), {}, "echo one\necho two\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_THAT(run.out, HasSubstr("C:\\>echo one\r\none\r\n\r\nC:\\>echo two\r\ntwo\r\n"));
}

TEST(Launcher, PermanentShellEndsWithItsKeyScript) {
  TempDir c;
  std::filesystem::copy_file(std::string(TESSERA_DOSPROG_DIR) + "/ERRLVL.COM", c / "ERRLVL.COM");
  // Enter keeps the date and the time that a permanent shell asks for.
  auto run = run_tessera({"--drive", "C=" + c.path(), "/P"}, "\n\nerrlvl 6\n");
  EXPECT_FALSE(run.timed_out);
  // When the shell itself returns 0, launch reports the last program's error level, here the 6
  // from ERRLVL.COM.
  EXPECT_EQ(run.status, 6);
  // The forbidden end is still said, once.
  EXPECT_THAT(run.out, HasSubstrTimes("The shell is about to be terminated", 1));
}

TEST(Launcher, ClockOptionSetsTheDosClock) {
  TempDir c;
  auto run = run_tessera_on(c.path(), {"--clock", "2000-03-28T09:05:07", "/C", "time"});
  // The expected text stops at the point, because the hundredths depend on how long the start
  // takes.
  EXPECT_THAT(run.out, StartsWith("Current time is  9:05:07."));
  run = run_tessera({"--drive", "C=" + c.path(), "--clock", "2000-03-28T09:05:07", "/C", "date"});
  EXPECT_THAT(run.out, StartsWith("Current date is Tue 03-28-2000\r\n"));
}

TEST(Launcher, DriveZHoldsTheShell) {
  TempDir c;
  // No drive Z is given here, so launch mounts its own directory there, read-only.
  auto run = run_tessera_on(c.path(), {"/C", "if", "exist", "Z:\\COMMAND.COM", "echo", "yes"});
  EXPECT_EQ(run.out, "yes\r\n\r\n");
}

}  // namespace
