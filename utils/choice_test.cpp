// CHOICE through the binary: prompts, keys from a script, case, the timeout
// and bad options.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_utility.h"

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;

// The error level is the place of the chosen key in the list, counted from 1, while 0 means that
// input ended without a choice and 255 a bad option. The cases type their keys through run_utility
// and compare the whole screen, where \a is the beep for a key outside the list.
struct ChoiceCase {
  const char* command;
  const char* keys;
  const char* screen;
  int errorlevel;
};

TEST(Choice, KeysPromptsAndErrorLevels) {
  TempDir c;
  const ChoiceCase cases[] = {
      {"choice", "n", "[Y,N]?N\r\n", 2},
      {"choice Go on", "y", "Go on [Y,N]?Y\r\n", 1},
      {"choice /c:abc \"Pick one: \"", "xb", "Pick one:  [A,B,C]?\aB\r\n", 2},
      {"choice /C123 /N Number", "3", "Number3\r\n", 3},
      {"choice /s /c:aA", "A", "[a,A]?A\r\n", 2},
      {"choice /s /c:aA", "Ba", "[a,A]?\aa\r\n", 1},
      {"choice /c:\x8E" "b", "\x84", "[\x8E,B]?\x8E\r\n", 1},
      {"choice /t:n,0", "", "[Y,N]?N\r\n", 2},
      {"choice /t:y,5 /c:yn", "n", "[Y,N]?N\r\n", 2},
      // A key script that runs out: no choice, a message and error level 255.
      {"choice", "", "[Y,N]?\r\nCHOICE: Input ended before a key was chosen\r\n", 255},
      {"choice /c:ab", "x", "[A,B]?\a\r\nCHOICE: Input ended before a key was chosen\r\n", 255},
  };
  for (const ChoiceCase& t : cases) {
    auto r = run_utility(c, t.command, t.keys, true);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
}

// With no key typed the default comes after the time given, also when the
// key script has ended.
TEST(Choice, TimeoutTakesTheDefault) {
  TempDir c;
  // No key is typed, yet /t makes this level 3, the place of c, and not 0.
  auto r = run_utility(c, "choice /c:abc /t:c,1 Wait");
  EXPECT_EQ(r.screen, "Wait [A,B,C]?C\r\n");
  EXPECT_EQ(r.errorlevel, 3);
}

// A script with no answer: the batch file takes no branch of its choices,
// the message is on standard error, and `tessera /C choice` fails.
TEST(Choice, EmptyInputChoosesNothing) {
  TempDir c;
  c.write("ASK.BAT", "@echo off\r\nchoice /c:yn Delete\r\nif errorlevel 255 goto none\r\n"
                     "if errorlevel 2 goto no\r\nif errorlevel 1 echo Y: deleting\r\ngoto end\r\n"
                     ":no\r\necho N: kept\r\ngoto end\r\n:none\r\necho no answer\r\n:end\r\n");
  auto r = tessera_testing::run_tessera_on(c.path(), {"/C", "ask"});
  EXPECT_EQ(r.out, "\r\nDelete [Y,N]?\r\nCHOICE: Input ended before a key was chosen\r\nno answer\r\n");
  r = tessera_testing::run_tessera_on(c.path(), {"/C", "choice"});
  EXPECT_EQ(r.status, 255);
}

TEST(Choice, BadOptionsGiveLevel255) {
  TempDir c;
  // 100 is one past the range; q is well formed but not in the default list Y,N.
  const ChoiceCase cases[] = {
      {"choice /c:", "", "CHOICE: Invalid choice keys - expected /C[:]choices\r\n", 255},
      {"choice /x", "", "CHOICE: Invalid switch - /x\r\n", 255},
      {"choice /nx", "", "CHOICE: Invalid switch - /nx\r\n", 255},
      {"choice /t:n,100", "",
       "CHOICE: Invalid timeout - expected /T[:]c,nn with nn from 0 to 99\r\n", 255},
      {"choice /t:n", "", "CHOICE: Invalid timeout - expected /T[:]c,nn with nn from 0 to 99\r\n",
       255},
      {"choice /t", "", "CHOICE: Invalid timeout - expected /T[:]c,nn with nn from 0 to 99\r\n",
       255},
      {"choice /t:q,1", "", "CHOICE: Timeout default not among the choices\r\n", 255},
  };
  for (const ChoiceCase& t : cases) {
    auto r = run_utility(c, t.command, t.keys);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
}

}  // namespace
