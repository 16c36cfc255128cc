// --ansi through the binary: escape sequences in console output act on the
// screen instead of reaching it as text, and only with the option.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_tessera.h"

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

TEST(AnsiOption, SequencesActOnlyWithTheOption) {
  TempDir c;
  c.write("A.ANS", "\x1b[2J\x1b[1;31mred\x1b[0m\x1b[5;1Hend\r\n");
  auto on = run_tessera_on(c.path(), {"--ansi", "--raw", "/C", "type", "a.ans"});
  EXPECT_EQ(on.out, "redend\r\n\r\n");
  auto off = run_tessera_on(c.path(), {"--raw", "/C", "type", "a.ans"});
  EXPECT_EQ(off.out, "\x1b[2J\x1b[1;31mred\x1b[0m\x1b[5;1Hend\r\n\r\n");
  EXPECT_EQ(run_tessera_on(c.path(), {"--ansi=1"}).status, 2);
}

}  // namespace
