// --env: variables for the shell's initial environment, given or the host's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

TEST(EnvOption, PutsGivenAndHostVariablesIntoTheEnvironment) {
  TempDir c;
  c.write("SHOW.BAT", "@echo [%GREETING%] [%FROMHOST%] [%PATH%]\r\n");
  setenv("TESSERA_TEST_FROMHOST", "host value", 1);
  unsetenv("TESSERA_TEST_UNSET");
  auto run = run_tessera_on(c.path(), {"--env", "greeting=caf\xC3\xA9 = ok", "--env=PATH=C:\\",
                                       "--env", "TESSERA_TEST_FROMHOST", "--env",
                                       "TESSERA_TEST_UNSET", "/C", "set"});
  unsetenv("TESSERA_TEST_FROMHOST");
  EXPECT_EQ(run.status, 0) << run.err;
  // Names in upper case as SET makes them; a later PATH replaces the default.
  EXPECT_THAT(run.out, HasSubstr("GREETING=caf\xC3\xA9 = ok\r\n"));
  EXPECT_THAT(run.out, HasSubstr("TESSERA_TEST_FROMHOST=host value\r\n"));
  EXPECT_THAT(run.out, HasSubstr("PATH=C:\\\r\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Z:\\\r\n")));
  EXPECT_THAT(run.out, Not(HasSubstr("UNSET")));
  EXPECT_THAT(run.out, HasSubstr("COMSPEC=Z:\\COMMAND.COM\r\n"));

  run = run_tessera_on(c.path(), {"--env", "GREETING=hi", "/C", "show"});
  EXPECT_EQ(run.out, "\r\n[hi] [] [Z:\\]\r\n\r\n");
}

TEST(EnvOption, RefusesWhatDosCannotHold) {
  TempDir c;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--env", "=x"}, {"--env", "A B=1"},
        {"--env", "BIG=" + std::string(33000, 'x')}}) {
    auto run = run_tessera_on(c.path(), {args[0], args[1], "/C", "echo", "ran"});
    EXPECT_EQ(run.status, 2) << args[1].substr(0, 10);
    EXPECT_THAT(run.err, HasSubstr("tessera: ")) << args[1].substr(0, 10);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
