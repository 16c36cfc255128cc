// EDIT on a real terminal: tessera runs in a tmux pane, a file is opened,
// changed, saved and opened again, and the host file is compared; the window
// changes size under it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"
#include "testing/tmux_pane.h"

using tessera_testing::StartsWith;

namespace {

using tessera_testing::TmuxPane;

class EditOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tessera_testing::shell_output("command -v tmux").empty())
      GTEST_SKIP() << "tmux not installed";
    c_.write("A.TXT", "one\r\ntwo\r\nthree\r\n");
    pane_ = std::make_unique<TmuxPane>(
        socket_.path(), std::string(TESSERA_BIN) + " --drive C=" + c_.path(), 80, 25);
    if (!pane_->ok()) GTEST_SKIP() << "tmux could not start a session here";
    ASSERT_TRUE(shows("C:\\>"));
  }

  void keys(const std::string& k) { pane_->keys(k); }
  void type(const std::string& text) { pane_->type(text); }
  std::string screen() { return pane_->screen(); }
  std::string cursor() { return pane_->cursor(); }
  bool wait_for(const std::function<bool()>& cond) { return TmuxPane::wait_for(cond); }
  bool shows(const std::string& text) { return pane_->shows(text); }

  tessera_testing::TempDir c_, socket_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(EditOnTerminal, OpenChangeSaveAndReopen) {
  type("edit a.txt");
  keys("Enter");
  ASSERT_TRUE(shows("A.TXT  Line 1  Col 1"));
  EXPECT_THAT(screen(), StartsWith("one\ntwo\nthree\n\n"));
  keys("Down End");
  ASSERT_TRUE(shows("Line 2  Col 4"));
  EXPECT_EQ(cursor(), "3,1\n");
  type("!");
  ASSERT_TRUE(shows("Line 2  Col 5  Modified"));
  keys("C-s");
  ASSERT_TRUE(shows("Saved"));
  keys("C-q");
  ASSERT_TRUE(wait_for([&] { return screen().find("two!") == std::string::npos; }));
  EXPECT_EQ(c_.read("A.TXT"), "one\r\ntwo!\r\nthree\r\n");

  type("edit a.txt");
  keys("Enter");
  ASSERT_TRUE(shows("A.TXT  Line 1"));
  EXPECT_THAT(screen(), StartsWith("one\ntwo!\nthree\n\n"));
  // A change followed by quit asks first; N leaves the file as it was.
  type("zz");
  keys("C-q");
  ASSERT_TRUE(shows("Save changes?"));
  type("n");
  ASSERT_TRUE(shows("C:\\>"));
  EXPECT_EQ(c_.read("A.TXT"), "one\r\ntwo!\r\nthree\r\n");
}

// Every new window size gets a full drawing at that size: text rows as wide
// as the window, the status line on its last row. Quitting leaves the
// shell's screen, and the final screen of --screen, without a trace of EDIT.
TEST(EditResize, RedrawsForEveryWindowSizeAndLeavesNothingBehind) {
  if (tessera_testing::shell_output("command -v tmux").empty()) GTEST_SKIP() << "tmux not installed";
  tessera_testing::TempDir c, socket;
  std::string text;
  for (int i = 10; i < 70; ++i) text += std::to_string(i) + std::string(150, 'x') + "\r\n";
  c.write("A.TXT", text);
  TmuxPane pane(socket.path(),
                std::string(TESSERA_BIN) + " --drive C=" + c.path() + " --screen " +
                    (c / "screen.txt") + " /C edit a.txt; echo DONE-$?",
                100, 30);
  if (!pane.ok()) GTEST_SKIP() << "tmux could not start a session here";
  // Rows 0 to rows-2 show lines 10, 11, ... cut at the width; the last row
  // is the status line.
  auto drawn_at = [&](int cols, int rows) {
    std::stringstream s(pane.screen());
    std::string line;
    for (int r = 0; r < rows - 1; ++r)
      if (!std::getline(s, line) || line != std::to_string(10 + r) + std::string(cols - 2, 'x'))
        return false;
    return std::getline(s, line) && line == "A.TXT  Line 1  Col 1     F1=Keys" &&
           !std::getline(s, line);
  };
  ASSERT_TRUE(TmuxPane::wait_for([&] { return drawn_at(100, 30); })) << pane.screen();
  for (auto [cols, rows] : {std::pair{70, 20}, std::pair{120, 40}, std::pair{90, 25}}) {
    pane.resize(cols, rows);
    EXPECT_TRUE(TmuxPane::wait_for([&] { return drawn_at(cols, rows); }))
        << cols << "x" << rows << "\n" << pane.screen();
  }
  pane.keys("C-q");
  ASSERT_TRUE(pane.shows("DONE-0")) << pane.screen();
  EXPECT_EQ(pane.screen().find('x'), std::string::npos) << pane.screen();
  std::string final_screen = c.read("screen.txt");
  EXPECT_EQ(final_screen.find_first_not_of("\n "), std::string::npos) << final_screen;
}

}  // namespace
