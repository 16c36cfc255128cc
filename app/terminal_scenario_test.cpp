// The tessera binary in a real terminal (a tmux pane): a program's video
// mode keeps the mode's own size whatever the window, and what scrolls off
// the top reaches the terminal's scrollback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/tmux_pane.h"

namespace {

using tessera_testing::TempDir;
using tessera_testing::TmuxPane;

// The pane's command: tessera on drive C:, then its status.
std::string tessera_in(const TempDir& c, const std::string& args) {
  return "cd " + c.path() + "; " + TESSERA_BIN + " --drive C=" + c.path() + " " + args +
         "; echo DONE-\\$?";
}

std::string row(const std::string& screen, int r) {
  std::stringstream s(screen);
  std::string line;
  for (int i = 0; i <= r && std::getline(s, line); ++i) {
  }
  return line;
}

TEST(TerminalScenario, AModeSetGivesTheModesSizeAtTheTopLeft) {
  TempDir c;
  std::filesystem::copy_file(std::string(TESSERA_DOSPROG_DIR) + "/VMODE.COM", c / "VMODE.COM");
  TmuxPane pane(c.path(), tessera_in(c, "/C vmode"), 120, 40);
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a session here";
  ASSERT_TRUE(TmuxPane::wait_for([&] { return row(pane.screen(), 2) == "  ╔═╗"; }))
      << pane.screen();
  EXPECT_EQ(row(pane.screen(), 0), "80x25");
  // A new window size changes nothing while the program runs.
  pane.resize(100, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane.keys("x");
  ASSERT_TRUE(pane.shows("DONE-0"))
      << pane.screen();
  EXPECT_EQ(row(pane.screen(), 0), "80x25 80x25");
  EXPECT_EQ(row(pane.screen(), 2), "  ╔═╗");
}

// The numbers of the lines "row NNN" in a capture, in the order shown.
std::vector<int> numbered_rows(const std::string& capture) {
  std::vector<int> found;
  std::stringstream s(capture);
  for (std::string line; std::getline(s, line);)
    if (line.size() == 7 && line.compare(0, 4, "row ") == 0) found.push_back(std::stoi(line.substr(4)));
  return found;
}

// However fast the lines scroll (TYPE; one DOS write of twelve screens
// between two drawings), each one that leaves the top is in the scrollback
// once, in order. A window scroll and a clear push nothing there: SCROLLS
// ends with rows 277-300 scrolled out of a window and cleared.
TEST(TerminalScenario, LinesScrolledOffTheTopReachTheScrollback) {
  struct Case {
    const char* command;
    int last_row;
  };
  for (const Case& t : {Case{"/C type rows.txt", 300}, Case{"/C scrolls", 276}}) {
    SCOPED_TRACE(t.command);
    TempDir c;
    std::filesystem::copy_file(std::string(TESSERA_DOSPROG_DIR) + "/SCROLLS.COM",
                               c / "SCROLLS.COM");
    std::ofstream rows(c / "ROWS.TXT", std::ios::binary);
    for (int i = 1; i <= 300; ++i) rows << "row " << (i < 10 ? "00" : i < 100 ? "0" : "") << i << "\r\n";
    rows.close();
    TmuxPane pane(c.path(), tessera_in(c, t.command), 80, 25);
    if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a session here";
    ASSERT_TRUE(pane.shows("DONE-0"))
        << pane.screen();
    std::vector<int> want;
    for (int i = 1; i <= t.last_row; ++i) want.push_back(i);
    EXPECT_EQ(numbered_rows(pane.screen(true)), want) << pane.screen(true);
  }
}

}  // namespace
