// The prompt's $ codes and the PROMPT command.
#include "input/prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/environ.h"
#include "dos/dosapi.h"
#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "machine/kernel/kernel.h"
#include "shell/builtins.h"
#include "testing/screen_matchers.h"
#include "testing/shell_machine.h"

using tessera_testing::StartsWith;

namespace {

// Each instance builds its own machine with drive C current and the clock started at a fixed
// moment, so that the date and time codes have known text.
struct Prompt {
  tessera_testing::ShellMachine sm{tessera_testing::ShellMachine::with_messages()};
  machine::TestFrontend fe{sm.m};
  Prompt() {
    sm.m.kernel().fs().set_current_drive(2);
    machine::ClockTime t;
    t.year = 2000, t.month = 3, t.day = 28, t.hour = 9, t.minute = 5, t.second = 7,
    t.hundredths = 3;
    sm.m.pc().start_clock_at(t);
  }
  // Clearing first leaves only what this one call of show_prompt writes.
  std::string shown() {
    fe.clear_output();
    show_prompt();
    return fe.output();
  }
  int command(const char* args) {
    char a[128];
    strcpy(a, args);
    return builtin::prompt(a);
  }
};

// The rows mix upper and lower case codes; an unknown code such as $X and a lone $ at the end
// print nothing.
TEST(Prompt, Codes) {
  struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"$p$g", "C:\\>"},
      {"$N$G", "C>"},
      {"$$$B$L$Q$G$_x", "$|<=>\r\nx"},
      {"$E[1m$H", "\x1b[1m\b"},
      {"$V", "Tessera"},
      {"$X$G", ">"},
      {"ab$", "ab"},
      {"$D", "Tue 03-28-2000"},
  };
  for (auto& c : cases) {
    Prompt p;
    env_set("PROMPT", c.text);
    EXPECT_EQ(p.shown(), c.shown) << c.text;
  }
}

TEST(Prompt, TimeHasABlankPaddedHour) {
  Prompt p;
  env_set("PROMPT", "$t");
  std::string t = p.shown();
  ASSERT_EQ(t.size(), 11u) << t;
  // At the starting moment the full text is " 9:05:07.03", 11 characters. Comparing only up to the
  // tens of seconds leaves almost three seconds before the moving clock would break the match.
  EXPECT_THAT(t, StartsWith(" 9:05:0"));  // the clock may have moved on a little
}

TEST(Prompt, PathOfTheCurrentDirectory) {
  Prompt p;
  EXPECT_EQ(p.shown(), "C:\\>");  // no PROMPT: $P$G
  std::filesystem::create_directories(p.sm.c / "DOS");
  char dir[] = "C:\\DOS";
  ASSERT_EQ(dos_chdir(dir), 0);
  EXPECT_EQ(p.shown(), "C:\\DOS>");
}

// The equals sign and the blanks before the text do not show up in the prompt. An empty argument
// deletes the variable, which brings back the default prompt.
TEST(Prompt, CommandSetsAndRemovesTheVariable) {
  Prompt p;
  EXPECT_EQ(p.command("=  $N$G"), 0);
  EXPECT_EQ(p.shown(), "C>");
  EXPECT_EQ(p.command("$P$G"), 0);
  char name[] = "PROMPT";
  EXPECT_STREQ(env_get(name), "$P$G");
  EXPECT_EQ(p.command(""), 0);
  EXPECT_EQ(env_get(name), nullptr);
  EXPECT_EQ(p.shown(), "C:\\>");
}

}  // namespace
