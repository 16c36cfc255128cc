// EDIT on a real terminal: tessera runs in a tmux pane, a file is opened,
// changed, saved and opened again, and the host file is compared.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

class EditOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux not installed";
    c_.write("A.TXT", "one\r\ntwo\r\nthree\r\n");
    tmux_ = "tmux -L tessera-edit-" + std::to_string(getpid()) + " -f /dev/null ";
    std::string cmd = std::string(TESSERA_BIN) + " --drive C=" + c_.path() + "; sleep 300";
    run(tmux_ + "new-session -d -x 80 -y 25 \"sh -c '" + cmd + "'\"");
    if (run(tmux_ + "has-session 2>/dev/null && echo up").empty())
      GTEST_SKIP() << "tmux could not start a session here";
    ASSERT_TRUE(shows("C:\\>"));
  }
  void TearDown() override {
    if (!tmux_.empty()) run(tmux_ + "kill-server 2>/dev/null");
  }

  void keys(const std::string& k) { run(tmux_ + "send-keys " + k); }
  void type(const std::string& text) { run(tmux_ + "send-keys -l '" + text + "'"); }
  std::string screen() { return run(tmux_ + "capture-pane -p"); }
  std::string cursor() { return run(tmux_ + "display -p '#{cursor_x},#{cursor_y}'"); }
  bool wait_for(const std::function<bool()>& cond) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }
  bool shows(const std::string& text) {
    return wait_for([&] { return screen().find(text) != std::string::npos; });
  }

  tessera_testing::TempDir c_;
  std::string tmux_;
};

TEST_F(EditOnTerminal, OpenChangeSaveAndReopen) {
  type("edit a.txt");
  keys("Enter");
  ASSERT_TRUE(shows("A.TXT  Line 1  Col 1"));
  EXPECT_EQ(screen().substr(0, 15), "one\ntwo\nthree\n\n");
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
  EXPECT_EQ(screen().substr(0, 16), "one\ntwo!\nthree\n\n");
  // A change followed by quit asks first; N leaves the file as it was.
  type("zz");
  keys("C-q");
  ASSERT_TRUE(shows("Save changes?"));
  type("n");
  ASSERT_TRUE(shows("C:\\>"));
  EXPECT_EQ(c_.read("A.TXT"), "one\r\ntwo!\r\nthree\r\n");
}

}  // namespace
