// The line editor on a real terminal: tessera runs in a tmux pane, keys are
// typed with send-keys and the pane is read back.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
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

class EditorOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux not installed";
    c_.write("ABC.TXT", "");
    c_.write("ABD.TXT", "");
    c_.write("DOCS/README.TXT", "");
    tmux_ = "tmux -L tessera-editor-" + std::to_string(getpid()) + " -f /dev/null ";
    std::string cmd = std::string(TESSERA_BIN) + " --drive C=" + c_.path() + "; sleep 300";
    run(tmux_ + "new-session -d -x 80 -y 25 \"sh -c '" + cmd + "'\"");
    // A host that cannot give tmux a pseudo-terminal cannot run this test at all.
    if (run(tmux_ + "has-session 2>/dev/null && echo up").empty())
      GTEST_SKIP() << "tmux could not start a session here";
    ASSERT_TRUE(wait_for([&] { return screen().find("C:\\>") != std::string::npos; }));
    type("cls");
    keys("Enter");
    ASSERT_EQ(prompt_row(), 1);
  }
  void TearDown() override {
    if (!tmux_.empty()) run(tmux_ + "kill-server 2>/dev/null");
  }

  void keys(const std::string& k) { run(tmux_ + "send-keys " + k); }
  void type(const std::string& text) { run(tmux_ + "send-keys -l '" + text + "'"); }
  std::string screen() { return run(tmux_ + "capture-pane -p"); }
  std::string row(int r) {
    std::stringstream s(screen());
    std::string line;
    for (int i = 0; i <= r && std::getline(s, line); ++i) {
    }
    return line;
  }
  std::string cursor() { return run(tmux_ + "display -p '#{cursor_x},#{cursor_y}'"); }
  bool wait_for(const std::function<bool()>& cond) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }
  // Waits for a fresh prompt with the cursor behind it; its row, or -1.
  int prompt_row() {
    int found = -1;
    wait_for([&] {
      int x = 0, y = 0;
      if (sscanf(cursor().c_str(), "%d,%d", &x, &y) != 2 || x != 4) return false;
      found = row(y) == "C:\\>" ? y : -1;
      return found >= 0;
    });
    return found;
  }
  bool cursor_at(const char* pos) {
    return wait_for([&] { return cursor() == std::string(pos) + "\n"; });
  }

  tessera_testing::TempDir c_;
  std::string tmux_;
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
  int p = prompt_row();
  ASSERT_GT(p, 3);
  type("echo two");
  keys("Enter");
  p = prompt_row();
  ASSERT_GT(p, 0);
  keys("Up");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>echo two"; }));
  keys("Up");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>echo " + tail.substr(0, 71); }));
  keys("Down");
  EXPECT_TRUE(wait_for([&] { return row(p) == "C:\\>echo two" && row(p + 1).empty(); }));
  keys("Down");
  EXPECT_EQ(prompt_row(), p);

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
