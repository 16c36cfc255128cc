// The host key and the stop signals end a program that runs with interrupts
// off, spinning or halted: tessera runs CLIWAIT under a tmux pane (the
// terminal front end) and with a key script (the stream front end).
#include <signal.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"
#include "testing/tmux_pane.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::TempDir;
using tessera_testing::TmuxPane;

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
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    TempDir c;
    put_program(c);
    TmuxPane pane(c.path(),
                  std::string(TESSERA_BIN) + " --drive C=" + c.path() + " /C CLIWAIT " + form +
                      "; echo DONE",
                  80, 25);
    if (!pane.ok()) GTEST_SKIP() << "tmux missing, or it cannot start a session here";
    EXPECT_TRUE(pane.shows("waiting"));
    pane.keys("C-]");
    EXPECT_TRUE(pane.shows("DONE")) << pane.screen();
  }
}

TEST(HostKey, SigtermEndsAProgramWithInterruptsOffInAScript) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    TempDir c;
    put_program(c);
    // The signal comes once the program runs.
    auto r = tessera_testing::run_tessera_steps(
        {"--drive", "C=" + c.path()}, std::string("CLIWAIT ") + form + "\r\n",
        {{tessera_testing::shows("waiting"), "", SIGTERM}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_THAT(r.out, HasSubstr("waiting"));
  }
}

}  // namespace
