// A Ctrl-C byte in a key script stops a batch file that reads no keys (an
// endless loop), as a Ctrl-C typed at a PC does: the cancel question takes
// its answer from the keys that follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::HasSubstrTimes;

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

TEST(ScriptBreak, CtrlCEndsAnEndlessBatchLoop) {
  TempDir c;
  std::filesystem::copy_file(tessera_testing::dosprog_path("ERRLVL.COM"), c / "ERRLVL.COM");
  c.write("LOOP.BAT", "@echo off\r\n:top\r\ngoto top\r\n");
  c.write("PROGS.BAT", "@echo off\r\n:top\r\nerrlvl 0\r\ngoto top\r\n");
  c.write("ITEMS.BAT", "@echo off\r\n:top\r\nfor %%a in (1 2 3 4 5 6 7 8) do rem %%a\r\ngoto top\r\n");
  const struct {
    const char* keys;
    int questions;
  } cases[] = {
      {"loop\n\x03y\necho after\n", 1},
      {"loop\n\x03n\x03" "a\necho after\n", 2},  // No goes on, until the next Ctrl-C
      {"progs\n\x03y\necho after\n", 1},          // a program each time round
      {"items\n\x03y\necho after\n", 1},          // inside a FOR loop
  };
  for (const auto& k : cases) {
    auto run = run_tessera_on(c.path(), {}, k.keys);
    EXPECT_FALSE(run.timed_out) << k.keys;
    EXPECT_EQ(run.status, 0) << k.keys;
    EXPECT_THAT(run.out, HasSubstrTimes("Cancel batch file '", k.questions)) << k.keys;
    EXPECT_THAT(run.out, HasSubstr("echo after\r\nafter\r\n")) << k.keys;
  }
}

}  // namespace
