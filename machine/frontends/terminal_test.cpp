// The terminal front end in a real terminal: term_demo runs in a tmux pane,
// keys are typed with send-keys, and the pane is read back.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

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

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TmuxPane : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_ = std::string(TESSERA_BINARY_DIR) + "/term_demo";
    if (access(demo_.c_str(), X_OK) != 0) GTEST_SKIP() << "term_demo not built";
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux not installed";
    char tmpl[] = "/tmp/tessera-term-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A server of its own per test, its socket in the test's directory:
    // parallel tests never share one, and none is left behind.
    tmux_ = "tmux -S " + dir_ + "/tmux.sock -f /dev/null ";
    // The pane's shell notes the terminal settings before and after the run,
    // then stays until TearDown kills the server (or gives up by itself).
    std::string script = "cd " + dir_ + "; stty -g > before; " + demo_ +
                         " --pidfile pid; echo DONE-\\$?; stty -g > after; sleep 300";
    run(tmux_ + "new-session -d -x 80 -y 25 \"sh -c '" + script + "'\"");
    // A host that cannot give tmux a pseudo-terminal cannot run this test at all.
    if (run(tmux_ + "has-session 2>/dev/null && echo up").empty())
      GTEST_SKIP() << "tmux could not start a session here";
    ASSERT_TRUE(wait_for([&] { return screen().find("terminal check") != std::string::npos; }));
  }
  void TearDown() override {
    if (!tmux_.empty()) run(tmux_ + "kill-server 2>/dev/null");
    if (!dir_.empty()) run("rm -rf " + dir_);
  }

  void keys(const std::string& k) { run(tmux_ + "send-keys " + k); }
  std::string screen(bool escapes = false) {
    return run(tmux_ + "capture-pane -p" + (escapes ? " -e" : ""));
  }
  std::string row(int r) {
    std::stringstream s(screen());
    std::string line;
    for (int i = 0; i <= r && std::getline(s, line); ++i) {
    }
    return line;
  }
  std::string cursor() { return run(tmux_ + "display -p '#{cursor_x},#{cursor_y}'"); }
  // Polls the pane until cond holds: the program and tmux run on their own
  // time, and a loaded machine (a sanitizer build, parallel tests) is slow.
  bool wait_for(const std::function<bool()>& cond) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }
  void expect_restored(const std::string& done) {
    ASSERT_TRUE(wait_for([&] { return screen().find(done) != std::string::npos; })) << screen();
    ASSERT_TRUE(wait_for([&] { return !slurp(dir_ + "/after").empty(); }));
    EXPECT_EQ(slurp(dir_ + "/before"), slurp(dir_ + "/after"));
    EXPECT_EQ(run(tmux_ + "display -p '#{cursor_flag}'"), "1\n");
    // The line the pane's shell printed afterwards carries no colour
    // (tmux may spell out the defaults where the line before had colour).
    std::stringstream s(screen(true));
    for (std::string line; std::getline(s, line);) {
      if (line.find(done) == std::string::npos) continue;
      for (const char* reset : {"\x1b[39m", "\x1b[49m", "\x1b[0m"}) {
        for (size_t at; (at = line.find(reset)) != std::string::npos;) line.erase(at, strlen(reset));
      }
      EXPECT_EQ(line, done);
    }
  }

  std::string demo_, dir_, tmux_;
};

TEST_F(TmuxPane, WrapsScrollsAndPlacesTheCursor) {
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

TEST_F(TmuxPane, KeysColoursAndNormalExit) {
  keys("Left F1 F12 Home C-Left a C-a b");
  ASSERT_TRUE(wait_for([&] { return row(1) == "[4B][3B][86][47][73]aRRRb"; })) << screen();
  std::string coloured = screen(true);
  EXPECT_THAT(coloured, HasSubstr("41mRRR"));  // on red
  keys("Q");
  expect_restored("DONE-0");
}

TEST_F(TmuxPane, FollowsTheWindowSize) {
  keys("C-w");
  ASSERT_TRUE(wait_for([&] { return row(1) == "80x25"; })) << screen();
  run(tmux_ + "resize-window -x 100 -y 30");
  keys("Enter C-w");
  ASSERT_TRUE(wait_for([&] { return row(2) == "100x30"; })) << screen();
  keys("Enter " + std::string(105, 'y'));
  ASSERT_TRUE(wait_for([&] { return row(4) == "yyyyy"; })) << screen();  // wraps at 100
  keys("Q");
  expect_restored("DONE-0");
}

TEST_F(TmuxPane, SigtermRestoresTheTerminal) {
  keys("C-a");
  ASSERT_TRUE(wait_for([&] { return row(1) == "RRR"; }));
  std::string pid = slurp(dir_ + "/pid");
  ASSERT_FALSE(pid.empty());
  run("kill -TERM " + pid);
  expect_restored("DONE-143");
}

TEST_F(TmuxPane, HostKeyPowersOff) {
  keys("C-]");
  expect_restored("DONE-130");
}

}  // namespace
