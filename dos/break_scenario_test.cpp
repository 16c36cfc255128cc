// Ctrl-C typed while a DOS program runs, through the tessera binary: the
// program is ended at its next console call, as DOS ends it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

TEST(BreakScenario, CtrlCEndsABusyChildAtItsNextConsoleCall) {
  tessera_testing::TempDir d;
  std::ifstream in(std::string(TESSERA_DOSPROG_DIR) + "/BUSY.COM", std::ios::binary);
  std::ostringstream image;
  image << in.rdbuf();
  d.write("BUSY.COM", image.str());
  struct Case {
    const char* typed;
    const char* out;
  } cases[] = {
      {"\x03", "^C\r\n\r\n"},  // ended by Ctrl-C
      {"x", "\r\n"},          // other keys stay for whoever reads them
  };
  for (const Case& c : cases) {
    auto run = tessera_testing::run_tessera_on(d.path(), {"/C", "busy c"}, c.typed);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, c.out) << c.typed;
  }
}

}  // namespace
