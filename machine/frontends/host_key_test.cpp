// The host key and the stop signals end a program that runs with interrupts
// off, spinning or halted: tessera runs CLIWAIT under a tmux pane (the
// terminal front end) and with a key script (the stream front end).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool wait_for(const std::function<bool()>& cond, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

void put_program(const TempDir& c) {
  FILE* f = fopen(TESSERA_DOSPROG_DIR "/CLIWAIT.COM", "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes(4096, '\0');
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  c.write("CLIWAIT.COM", bytes);
}

const char* const kForms[] = {"", "H"};  // spinning, halted

TEST(HostKey, EndsAProgramWithInterruptsOffInATerminal) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux not installed";
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    TempDir c;
    put_program(c);
    std::string tmux = "tmux -S " + c.path() + "/tmux.sock -f /dev/null ";
    std::string cmd = std::string(TESSERA_BIN) + " --drive C=" + c.path() + " /C CLIWAIT " +
                      form + "; echo DONE; sleep 300";
    run(tmux + "new-session -d -x 80 -y 25 \"sh -c '" + cmd + "'\"");
    if (run(tmux + "has-session 2>/dev/null && echo up").empty())
      GTEST_SKIP() << "tmux could not start a session here";
    auto shows = [&](const char* text) {
      return wait_for([&] { return run(tmux + "capture-pane -p").find(text) != std::string::npos; }, 60);
    };
    EXPECT_TRUE(shows("waiting"));
    run(tmux + "send-keys C-]");
    EXPECT_TRUE(shows("DONE")) << run(tmux + "capture-pane -p");
    run(tmux + "kill-server 2>/dev/null");
  }
}

TEST(HostKey, SigtermEndsAProgramWithInterruptsOffInAScript) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    TempDir c;
    put_program(c);
    auto r = run_tessera({"--drive", "C=" + c.path()}, std::string("CLIWAIT ") + form + "\r\n",
                         "", 20000, 2000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_THAT(r.out, HasSubstr("waiting"));
  }
}

}  // namespace
