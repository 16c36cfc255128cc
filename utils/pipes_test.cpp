// The utilities together: in pipes with a key script, and in batch files
// that test their error levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::Not;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;

// Lines without the blanks at their ends.
std::string trimmed(const std::string& s) {
  std::string out;
  // Blanks are held back until the next character shows whether they end a line. The prompt's
  // "\r", ten blanks and "\r" thus become "\r\r", and blanks at the very end are never written.
  size_t blanks = 0;
  for (char ch : s) {
    if (ch == ' ') {
      ++blanks;
      continue;
    }
    if (ch != '\r' && ch != '\n') out.append(blanks, ' ');
    blanks = 0;
    out += ch;
  }
  return out;
}

TEST(UtilityPipes, DirSortMoreWithAKeyScript) {
  TempDir c;
  // Adding 100 gives all names three digits, so their text order is also their number order.
  for (int i = 40; i > 0; --i) c.write("F" + std::to_string(100 + i) + ".TXT", "x");
  auto r = run_utility(c, "set temp=d:\\\r\ndir /b f*.txt | sort /r | more", " ");
  std::string expected;
  // The first page takes 24 of the 40 names, F140 to F117; the other 16 fit on the next, so one
  // space in the key script is enough.
  for (int i = 40; i > 16; --i) expected += "F" + std::to_string(100 + i) + ".TXT\r\n";
  expected += "-- More --\r\r";
  for (int i = 16; i > 0; --i) expected += "F" + std::to_string(100 + i) + ".TXT\r\n";
  EXPECT_EQ(trimmed(r.screen), expected);
  EXPECT_EQ(r.errorlevel, 0);
  // No file whose name starts with CMD may be left in the directory behind C:.
  for (const auto& e : std::filesystem::directory_iterator(c.path()))
    EXPECT_THAT(e.path().filename().string(), Not(StartsWith("CMD")));
}

TEST(UtilityPipes, BatchFileBranchesOnErrorLevels) {
  TempDir c;
  c.write("LIST.TXT", "apple\r\nbanana\r\n");
  // "if errorlevel n" is true for n and above, so 3 must be tested before 2, and a is what
  // remains.
  c.write("GO.BAT",
          "@echo off\r\n"
          "find \"banana\" list.txt > nul\r\n"
          "if not errorlevel 1 echo found banana\r\n"
          "find \"cherry\" list.txt > nul\r\n"
          "if errorlevel 1 echo no cherry\r\n"
          "choice /c:abc /n Which\r\n"
          "if errorlevel 3 goto c\r\n"
          "if errorlevel 2 goto b\r\n"
          "echo chose a\r\n"
          "goto end\r\n"
          ":b\r\n"
          "echo chose b\r\n"
          "goto end\r\n"
          ":c\r\n"
          "echo chose c\r\n"
          ":end\r\n"
          "fc list.txt list.txt > nul\r\n"
          "if not errorlevel 1 echo same\r\n");
  // b is the second of the keys abc, so CHOICE ends with level 2 and the batch file goes to :b.
  auto r = run_utility(c, "call go.bat", "b");
  EXPECT_EQ(r.screen, "found banana\r\nno cherry\r\nWhichB\r\nchose b\r\nsame\r\n");
}

}  // namespace
