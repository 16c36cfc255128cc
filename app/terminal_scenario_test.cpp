// The tessera binary in a real terminal (a tmux pane): a program's video
// mode keeps the mode's own size whatever the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <string>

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
  ASSERT_TRUE(TmuxPane::wait_for([&] { return pane.screen().find("DONE-0") != std::string::npos; }))
      << pane.screen();
  EXPECT_EQ(row(pane.screen(), 0), "80x25 80x25");
  EXPECT_EQ(row(pane.screen(), 2), "  ╔═╗");
}

}  // namespace
