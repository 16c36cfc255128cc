// TREE through the binary: the tree's lines in code page 437 and ASCII,
// files under /F, the heading, and bad paths and options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;

// The screen behind the heading's two lines (the serial number differs
// from one directory to the next).
std::string body(const std::string& screen) {
  size_t at = screen.find("Volume Serial Number is ");
  if (at == std::string::npos) return "(no heading) " + screen;
  return screen.substr(screen.find("\r\n", at) + 2);
}

void make_tree(const TempDir& c) {
  c.write("TOP/A/B/C/CF.TXT", "");
  c.write("TOP/A/AF.TXT", "");
  std::filesystem::create_directories(c / "TOP/A/D");  // empty
  c.write("TOP/E/EF.TXT", "");
  c.write("TOP/TF.TXT", "");
}

TEST(Tree, DirectoriesAndFiles) {
  TempDir c;
  make_tree(c);
  auto r = run_utility(c, "tree top", "", true);
  EXPECT_THAT(r.screen, StartsWith("Directory PATH listing\r\n"));
  EXPECT_EQ(body(r.screen),
            "C:\\TOP\r\n"
            "\xC3\xC4\xC4\xC4" "A\r\n"
            "\xB3   \xC3\xC4\xC4\xC4" "B\r\n"
            "\xB3   \xB3   \xC0\xC4\xC4\xC4" "C\r\n"
            "\xB3   \xC0\xC4\xC4\xC4" "D\r\n"
            "\xC0\xC4\xC4\xC4" "E\r\n");
  EXPECT_EQ(r.errorlevel, 0);

  r = run_utility(c, "cd top\r\ntree /f /a");
  EXPECT_EQ(body(r.screen),
            "C:\\TOP\r\n"
            "|   TF.TXT\r\n"
            "|\r\n"
            "+---A\r\n"
            "|   |   AF.TXT\r\n"
            "|   |\r\n"
            "|   +---B\r\n"
            "|   |   \\---C\r\n"
            "|   |           CF.TXT\r\n"
            "|   |\r\n"
            "|   \\---D\r\n"
            "\\---E\r\n"
            "        EF.TXT\r\n"
            "\r\n");
}

// Deeper than DOS keeps searches open at once, and deeper than its paths
// reach: every level shown has its name, and TREE says where it stopped.
TEST(Tree, DeepTree) {
  TempDir c;
  std::string dir = "DEEP";
  for (int i = 1; i <= 40; ++i) dir += "/D" + std::to_string(i);
  c.write(dir + "/F.TXT", "");
  auto r = run_utility(c, "tree deep /a");
  std::string lines = body(r.screen);
  int level = 0;
  for (size_t at = lines.find("\\---"); at != std::string::npos; at = lines.find("\\---", at + 1)) {
    std::string name = "D" + std::to_string(++level) + "\r\n";
    EXPECT_EQ(lines.substr(at + 4, name.size()), name);
  }
  EXPECT_GE(level, 25);
  if (level < 40) {
    EXPECT_THAT(r.screen, HasSubstr("TREE: Path too long to look into: C:\\DEEP\\D1\\"));
  }
  EXPECT_EQ(r.errorlevel, 0);
}

TEST(Tree, NoSubdirectoriesBadPathsAndOptions) {
  TempDir c;
  make_tree(c);
  c.write("F.TXT", "");
  struct Case {
    const char* command;
    const char* screen;
    int errorlevel;
  } cases[] = {
      {"tree top\\e", "C:\\TOP\\E\r\nNo subdirectories exist\r\n", 0},
      {"tree nodir", "TREE: Invalid path - nodir\r\n", 1},
      {"tree f.txt", "TREE: Invalid path - f.txt\r\n", 1},
      {"tree q:\\", "TREE: Invalid path - q:\\\r\n", 1},
      {"tree /x", "TREE: Invalid switch - /x\r\n", 1},
      {"tree /fa", "TREE: Invalid switch - /fa\r\n", 1},
      {"tree top top", "TREE: Invalid parameter - top\r\n", 1},
  };
  for (const Case& t : cases) {
    auto r = run_utility(c, t.command);
    std::string shown = r.errorlevel == 0 ? body(r.screen) : r.screen;
    EXPECT_EQ(shown, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
}

}  // namespace
