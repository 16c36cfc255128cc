// The line editor on a real terminal: tessera runs in a tmux pane, keys are
// typed with send-keys and the pane is read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "testing/temp_dir.h"
#include "testing/tmux_pane.h"

namespace {

using tessera_testing::TmuxPane;

class EditorOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tessera_testing::shell_output("command -v tmux").empty())
      GTEST_SKIP() << "tmux not installed";
    c_.write("ABC.TXT", "");
    c_.write("ABD.TXT", "");
    c_.write("DOCS/README.TXT", "");
    pane_ = std::make_unique<TmuxPane>(
        socket_.path(), std::string(TESSERA_BIN) + " --drive C=" + c_.path(), 80, 25);
    // A host that cannot give tmux a pseudo-terminal cannot run this test at all.
    if (!pane_->ok()) GTEST_SKIP() << "tmux could not start a session here";
    ASSERT_TRUE(pane_->shows("C:\\>"));
    type("cls");
    keys("Enter");
    ASSERT_TRUE(prompt_at(1));
  }

  void keys(const std::string& k) { pane_->keys(k); }
  void type(const std::string& text) { pane_->type(text); }
  std::string screen() { return pane_->screen(); }
  std::string row(int r) { return pane_->row(r); }
  std::string cursor() { return pane_->cursor(); }
  bool wait_for(const std::function<bool()>& cond) { return TmuxPane::wait_for(cond); }
  // Waits for an empty prompt with the cursor behind it on a row that
  // `wanted` accepts; its row, or -1. The keys typed before may not have
  // reached the screen yet: an earlier prompt must not pass for the next.
  int prompt_row(const std::function<bool(int)>& wanted) {
    int found = -1;
    wait_for([&] {
      int x = 0, y = 0;
      if (sscanf(cursor().c_str(), "%d,%d", &x, &y) != 2 || x != 4 || !wanted(y)) return false;
      found = row(y) == "C:\\>" ? y : -1;
      return found >= 0;
    });
    return found;
  }
  int prompt_below(int above) {
    return prompt_row([&](int y) { return y > above; });
  }
  bool prompt_at(int r) {
    return prompt_row([&](int y) { return y == r; }) == r;
  }
  bool cursor_at(const char* pos) {
    return wait_for([&] { return cursor() == std::string(pos) + "\n"; });
  }

  tessera_testing::TempDir c_, socket_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(EditorOnTerminal, WrapHomeHistoryAndCompletion) {
  // Typing past the right edge wraps; Home goes back to the first character.
  std::string tail(80, 'x');
  type("cho " + tail);
  ASSERT_TRUE(cursor_at("8,2"));
  EXPECT_EQ(row(1), "C:\\>cho " + tail.substr(0, 72));
  EXPECT_EQ(row(2), tail.substr(72));
  keys("Home");
  EXPECT_TRUE(cursor_at("4,1"));
  type("e");
  EXPECT_TRUE(wait_for([&] { return row(1) == "C:\\>echo " + tail.substr(0, 71); }));
  EXPECT_TRUE(cursor_at("5,1"));
  keys("Enter");
  EXPECT_TRUE(wait_for([&] { return row(3) == tail; }));

  // Up and Down through the history.
  int p = prompt_below(3);
  ASSERT_GT(p, 3);
  type("echo two");
  keys("Enter");
  p = prompt_below(p);
  ASSERT_GT(p, 0);
  keys("Up");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>echo two"; }));
  keys("Up");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>echo " + tail.substr(0, 71); }));
  keys("Down");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>echo two" && row(p + 1).empty(); }));
  keys("Down");
  EXPECT_TRUE(prompt_at(p));

  // Tab completes as far as the names agree; a second Tab lists them.
  type("type a");
  keys("Tab");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>type ab"; }));
  keys("Tab");
  EXPECT_TRUE(wait_for([&] {
    return row(p + 1) == "ABC.TXT       ABD.TXT" && row(p + 2) == "C:\\>type ab";
  }));
  type("c");
  keys("Tab");
  EXPECT_TRUE(wait_for([&] { return row(p + 2) == "C:\\>type abc.txt"; }));
  EXPECT_TRUE(cursor_at(("17," + std::to_string(p + 2)).c_str()));
  keys("C-c");
  type("cd do");
  keys("Tab");
  EXPECT_TRUE(wait_for([&] { return row(p + 2) == "C:\\>cd docs\\"; }));
}

}  // namespace
