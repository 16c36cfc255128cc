// The Ctrl-Break question inside batch files, on an in-process machine: a
// line "pause" stands for a Ctrl-Break pressed while it runs, and the keys
// typed answer the question that the reader asks before the next line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "machine/frontends/test_frontend.h"
#include "shell/misc.h"
#include "shell/shell.h"
#include "testing/scenario.h"
#include "testing/shell_machine.h"

namespace {

using tessera_testing::crlf;

// Runs each command and the batch files it starts, as the command loop
// would (without % expansion and echo); returns what reached the screen.
std::string run(std::vector<const char*> commands, const std::string& keys) {
  tessera_testing::ShellMachine sm;
  machine::TestFrontend fe(sm.m);
  sm.c.write("A.BAT", crlf("call b\necho A-after\n"));
  sm.c.write("B.BAT", crlf("call c\necho B-after\n"));
  sm.c.write("C.BAT", crlf("pause\necho C-after\n"));
  sm.c.write("LOOP.BAT", crlf("for %a in (1 2 3) do pause\necho after\n"));
  sm.c.write("NEXT.BAT", crlf("echo next\n"));
  fe.type(keys);

  char line[256], buf[257];
  int eflag;
  for (const char* command : commands) {
    std::strcpy(line, command);
    parsecommandline(line);
    while (char* l = readbatchline(&eflag, buf, 256)) {
      if (!std::strcmp(l, "pause")) {
        break_seen = 1;
        continue;
      }
      std::strcpy(line, l);
      parsecommandline(line);
    }
    EXPECT_EQ(break_seen, 0);
    EXPECT_EQ(cancel_all_batches, 0);
  }
  return fe.output();
}

TEST(BatchBreak, AnswersToTheCancelQuestion) {
  const std::string q = "\nCtrl-Break pressed.\nCancel batch file 'C:\\C.BAT'? (Yes/No/All) ";
  struct {
    const char* keys;
    std::string screen;
  } cases[] = {
      {"n", q + "\nC-after\nB-after\nA-after\n"},
      {"Y", q + "\nB-after\nA-after\n"},
      {"a", q + "\n"},
      {"\x03", q + "\n"},
      {"x?N", q + q + q + "\nC-after\nB-after\nA-after\n"},
  };
  for (auto& c : cases) EXPECT_EQ(run({"a"}, c.keys), crlf(c.screen)) << c.keys;
}

TEST(BatchBreak, AllEndsOnlyWhatRunsNow) {
  // After All, the next batch file starts afresh.
  std::string q = "\nCtrl-Break pressed.\nCancel batch file 'C:\\C.BAT'? (Yes/No/All) \n";
  EXPECT_EQ(run({"a", "next"}, "a"), crlf(q + "next\n"));
}

TEST(BatchBreak, BreakDuringALabelSearchAbandonsTheGoto) {
  tessera_testing::ShellMachine sm;
  machine::TestFrontend fe(sm.m);
  sm.c.write("G.BAT", crlf("goto there\necho skipped\n:there\necho found\n"));
  const std::string q = "\nCtrl-Break pressed.\nCancel batch file 'C:\\G.BAT'? (Yes/No/All) \n";
  for (const char* key : {"y", "n"}) {
    fe.type(key);
    fe.clear_output();
    char line[256] = "g", buf[257];
    int eflag;
    parsecommandline(line);
    while (char* l = readbatchline(&eflag, buf, 256)) {
      std::strcpy(line, l);
      parsecommandline(line);
      // The break comes while the reader looks for the label.
      if (!std::strncmp(l, "goto", 4)) break_seen = 1;
    }
    EXPECT_EQ(fe.output(), crlf(*key == 'y' ? q : q + "found\n")) << key;
  }
}

TEST(BatchBreak, ForLoopEndsWithoutAQuestion) {
  EXPECT_EQ(run({"loop"}, ""), crlf("after\n"));
}

}  // namespace
