// --screen FILE through the binary: the final screen as text, also what a
// program drew straight into video memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

// A final newline adds no empty element: "a\n\nb\n" gives three lines, so a screen of 25 rows
// counts as 25.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

TEST(ScreenFile, FinalScreenAsUtf8Lines) {
  TempDir c, out;
  std::filesystem::copy_file(std::string(TESSERA_DOSPROG_DIR) + "/VMODE.COM", c / "VMODE.COM");
  auto run = run_tessera({"--drive", "C=" + c.path(), "--screen", out / "screen.txt", "/C", "vmode"},
                         "x");
  EXPECT_EQ(run.status, 0) << run.err;
  std::string text = out.read("screen.txt");
  std::vector<std::string> lines = lines_of(text);
  // Ends the test on a wrong count, since the lines below index the vector unchecked.
  ASSERT_EQ(lines.size(), 25u) << text;
  EXPECT_EQ(lines[0], "80x25 80x25");
  // The two leading blanks stay, because only the end of a row is cut.
  EXPECT_EQ(lines[2], "  \u2554\u2550\u2557");  // drawn in video memory, not written
  // The test for an empty line comes first, as back() on an empty string is undefined.
  for (const std::string& line : lines) EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
}

TEST(ScreenFile, AFileThatCannotBeWrittenStopsTheStart) {
  TempDir c;
  // The fresh directory has no such subdirectories, and fopen makes none, so opening fails.
  auto run = run_tessera({"--drive", "C=" + c.path(), "--screen", c / "no/such/dir/s.txt", "/C",
                          "echo", "ran"});
  EXPECT_EQ(run.status, 2);
  // No output shows that the echo command never ran.
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("cannot write the screen to"));
}

}  // namespace
