// An Abort answered to a critical error unwinds the command that made the
// DOS call; what the command held on the heap goes with it. The sanitizer
// build's leak check at exit turns a leak into a failed run here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
