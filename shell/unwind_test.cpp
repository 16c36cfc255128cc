// An Abort answered to a critical error unwinds the command that made the
// DOS call; what the command held on the heap goes with it. The sanitizer
// build's leak check at exit turns a leak into a failed run here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

TEST(Unwind, AbortFreesWhatTheCommandHeld) {
  // PRN has nothing attached (write fault); D: is gone (drive not ready).
  const char* const commands[] = {
      "echo x > d:\\new.txt",     // the redirection's device-name copy
      "copy a.txt d:",            // argument words and destination names
      "copy a.txt+a.txt d:\\*.new",
      "copy /a a.txt prn",        // the text buffer and both streams
      "dir /s /w > prn",          // the path buffer and the pattern
      "dir a.txt /z > prn",       // a message about an option
      "type a.txt > prn",
      "date > prn",               // a fetched prompt
      "pause > prn",
      "loadhigh /l:1 nofile > prn",  // the program's name, the blocked memory
      "del d:\\a.txt",
      "cd > prn",
      "call b.bat one two",       // a new batch context
  };
  TempDir c;
  c.write("A.TXT", "text\r\n");
  c.write("B.BAT", "@echo off\r\necho %1 %2 > prn\r\necho after\r\n");
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    // D: is C:'s SUB, which the first line removes.
    std::filesystem::create_directory(c / "sub");
    auto r = run_tessera({"--drive", "C=" + c.path(), "--drive", "D=" + c.path() + "/sub"},
                         "rd sub\n" + std::string(command) + "\nA\nA\nA\nexit\n");
    EXPECT_THAT(r.out, HasSubstr("Abort"));
    EXPECT_THAT(r.err, Not(HasSubstr("LeakSanitizer")));
    EXPECT_EQ(r.status, 0);
  }
}

// The search frees the name it found last before it looks again; an Abort
// on the way must not leave it for the secondary shell's end to free again.
TEST(Unwind, AbortInAPathSearchOfASecondaryShell) {
  TempDir c;
  c.write("X.BAT", "@echo found\r\n");
  std::filesystem::create_directory(c / "sub");
  auto r = run_tessera({"--drive", "C=" + c.path(), "--drive", "D=" + c.path() + "/sub"},
                       "command\nx\nrd sub\npath d:\\\nnofile\nA\nexit\nexit\n");
  EXPECT_THAT(r.out, HasSubstr("found"));
  EXPECT_THAT(r.out, HasSubstr("Abort"));
  EXPECT_THAT(r.err, Not(HasSubstr("free")));
  EXPECT_EQ(r.status, 0);
}

// A stop signal ends the run with 128 + its number wherever it comes: in a
// redirection, a pipe, a PATH search or a CALL of a batch file that a
// secondary shell runs. The times are spread over the loop's rounds.
TEST(Unwind, StopSignalInASecondaryShellsBatchFile) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // a power-off frees nothing on its way out
  TempDir c;
  c.write("ERRLVL.COM", tessera_testing::dosprog("ERRLVL.COM"));
  c.write("RUN.BAT",
          "@echo off\r\n:top\r\nerrlvl 0 > out.txt\r\nerrlvl 1 < out.txt | errlvl 2\r\n"
          "call sub.bat\r\ngoto top\r\n");
  c.write("SUB.BAT", "nofile >> out.txt\r\n");
  for (int ms = 30; ms < 630; ms += 30) {
    auto r = run_tessera({"--drive", "C=" + c.path(), "/C", "command /c run.bat"}, "", "", 20000,
                         ms);
    EXPECT_FALSE(r.timed_out) << ms;
    EXPECT_EQ(r.status, 128 + SIGTERM) << ms << " ms\n" << r.err;
  }
  unsetenv("ASAN_OPTIONS");
}

}  // namespace
