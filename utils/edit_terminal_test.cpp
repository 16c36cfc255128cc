// EDIT on a real terminal: tessera runs in a tmux pane, a file is opened,
// changed, saved and opened again, and the host file is compared.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

}  // namespace
