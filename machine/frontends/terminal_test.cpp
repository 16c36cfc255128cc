// The terminal front end in a real terminal: term_demo runs in a tmux pane,
// keys are typed with send-keys, and the pane is read back.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"
#include "testing/tmux_pane.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::TempDir;
using tessera_testing::TmuxPane;

class TerminalFrontend : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string demo = std::string(TESSERA_BINARY_DIR) + "/term_demo";
    if (access(demo.c_str(), X_OK) != 0) GTEST_SKIP() << "term_demo not built";
    // The pane's shell notes the terminal settings before and after the run.
    std::string script = "cd " + dir_.path() + "; stty -g > before; " + demo +
                         " --pidfile pid; echo DONE-\\$?; stty -g > after";
    pane_ = std::make_unique<TmuxPane>(dir_.path(), script, 80, 25);
    // A host that cannot give tmux a pseudo-terminal cannot run this test at all.
    if (!pane_->ok()) GTEST_SKIP() << "tmux missing, or it cannot start a session here";
    ASSERT_TRUE(pane_->shows("terminal check"));
  }

  void keys(const std::string& k) { pane_->keys(k); }
  std::string screen() { return pane_->screen(); }
  std::string row(int r) { return pane_->row(r); }
  std::string cursor() { return pane_->cursor(); }
  bool wait_for(const std::function<bool()>& cond) { return TmuxPane::wait_for(cond); }
  void expect_restored(const std::string& done) {
    ASSERT_TRUE(pane_->shows(done)) << screen();
    ASSERT_TRUE(wait_for([&] { return !dir_.read("after").empty(); }));
    EXPECT_EQ(dir_.read("before"), dir_.read("after"));
    EXPECT_EQ(pane_->display("#{cursor_flag}"), "1\n");
    // The line the pane's shell printed afterwards carries no colour
    // (tmux may spell out the defaults where the line before had colour).
    std::stringstream s(pane_->screen(false, true));
    for (std::string line; std::getline(s, line);) {
      if (line.find(done) == std::string::npos) continue;
      for (const char* reset : {"\x1b[39m", "\x1b[49m", "\x1b[0m"}) {
        for (size_t at; (at = line.find(reset)) != std::string::npos;) line.erase(at, strlen(reset));
      }
      EXPECT_EQ(line, done);
    }
  }

  TempDir dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(TerminalFrontend, WrapsScrollsAndPlacesTheCursor) {
  keys(std::string(85, 'x'));
  // Wait for the final screen: the cursor and the rows move key by key.
  EXPECT_TRUE(wait_for([&] { return row(2) == "xxxxx" && cursor() == "5,2\n"; })) << screen();
  EXPECT_EQ(row(1), std::string(80, 'x'));
  EXPECT_EQ(row(2), "xxxxx");
  EXPECT_EQ(cursor(), "5,2\n");
  // The cursor reaches the bottom row two Enters before the last one.
  for (int i = 0; i < 24; ++i) keys("Enter");
  EXPECT_TRUE(wait_for([&] { return row(0) == "xxxxx" && cursor() == "0,24\n"; })) << screen();
  EXPECT_EQ(row(0), "xxxxx");  // two rows scrolled off the top
  EXPECT_EQ(cursor(), "0,24\n");
  keys("Q");
  expect_restored("DONE-0");
}

TEST_F(TerminalFrontend, KeysColoursAndNormalExit) {
  keys("Left F1 F12 Home C-Left a C-a b");
  ASSERT_TRUE(wait_for([&] { return row(1) == "[4B][3B][86][47][73]aRRRb"; })) << screen();
  std::string coloured = pane_->screen(false, true);
  EXPECT_THAT(coloured, HasSubstr("41mRRR"));  // on red
  keys("Q");
  expect_restored("DONE-0");
}

TEST_F(TerminalFrontend, FollowsTheWindowSize) {
  keys("C-w");
  ASSERT_TRUE(wait_for([&] { return row(1) == "80x25"; })) << screen();
  pane_->resize(100, 30);
  keys("Enter C-w");
  ASSERT_TRUE(wait_for([&] { return row(2) == "100x30"; })) << screen();
  keys("Enter " + std::string(105, 'y'));
  ASSERT_TRUE(wait_for([&] { return row(4) == "yyyyy"; })) << screen();  // wraps at 100
  keys("Q");
  expect_restored("DONE-0");
}

TEST_F(TerminalFrontend, SigtermRestoresTheTerminal) {
  keys("C-a");
  ASSERT_TRUE(wait_for([&] { return row(1) == "RRR"; }));
  std::string pid = dir_.read("pid");
  ASSERT_FALSE(pid.empty());
  kill(std::stoi(pid), SIGTERM);
  expect_restored("DONE-143");
}

TEST_F(TerminalFrontend, HostKeyPowersOff) {
  keys("C-]");
  expect_restored("DONE-130");
}

}  // namespace
