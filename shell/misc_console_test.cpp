// The console questions and the break check outside batch files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "batch/batch.h"
#include "dos/dosapi.h"
#include "machine/frontends/test_frontend.h"
#include "shell/misc.h"
#include "testing/shell_machine.h"

namespace {

// A machine with a test keyboard and screen. sm must be declared before fe, which is built on it.
// The break flags are globals, so they are cleared on both sides to keep one test from affecting
// the next.
struct Console {
  tessera_testing::ShellMachine sm;
  machine::TestFrontend fe{sm.m};
  Console() { break_seen = cancel_all_batches = 0; }
  ~Console() { break_seen = cancel_all_batches = 0; }
};

TEST(ConsoleQuestions, AskKeyTakesOnlyTheLegalAnswers) {
  struct {
    const char* keys;
    int answer;
    const char* shown;
    int beeps;
  } cases[] = {
      {"y", 'Y', "y\b\r\n", 0},
      {"\r", '\r', " \b\r\n", 0},
      {"\x1bOPq\x1b[An", 'N', " \bq\b \bn\b\r\n", 3},  // F1, q, Up beep
      {"\x03", 3, " \b\r\n", 0},                      // Ctrl-C: as a break
  };
  for (auto& c : cases) {
    Console con;
    con.fe.type(c.keys);
    // Letters are folded to upper case before the comparison, so "y" matches 'Y'. Extended keys
    // are 256 or more and cannot match a legal character.
    EXPECT_EQ(ask_key("\x1bYN\r\n"), c.answer) << c.keys;
    EXPECT_EQ(con.fe.output(), c.shown) << c.keys;
    EXPECT_EQ(con.fe.beeps(), c.beeps) << c.keys;
    // For Ctrl-C, read_key sets the flag and the poll_break inside ask_key clears it again.
    EXPECT_EQ(break_seen, 0) << c.keys;
  }
}

TEST(ConsoleQuestions, AnswersFromAFileEndWithTheFile) {
  Console con;
  // "x" is refused with the one beep checked at the end, "n" is taken, and the second question
  // finds the input used up.
  con.sm.c.write("ANSWERS.TXT", "xn");
  int fd = dos_open("C:\\ANSWERS.TXT", DOS_READ);
  int saved = dos_dup(0);
  ASSERT_EQ(dos_dup2(fd, 0), 0);
  EXPECT_EQ(ask_key("YN"), 'N');
  EXPECT_EQ(ask_key("YN"), 3);  // nothing more to read: as if Ctrl-Break
  dos_dup2(saved, 0);
  dos_close(saved);
  dos_close(fd);
  EXPECT_EQ(con.fe.beeps(), 1);
}

TEST(ConsoleQuestions, ReadKeyFoldsExtendedKeys) {
  Console con;
  con.fe.type("a\x1b[A\x03");
  EXPECT_EQ(read_key(), 'a');
  // The Up key comes in as 0 followed by scan code 0x48, which read_key turns into 0x48 * 256.
  EXPECT_EQ(read_key(), 0x4800);
  EXPECT_EQ(break_seen, 0);
  EXPECT_EQ(read_key(), 3);
  EXPECT_EQ(break_seen, 1);
}

TEST(ConsoleQuestions, BreakCheckOutsideBatchFiles) {
  Console con;
  EXPECT_EQ(poll_break(BRK_CHECK), 0);
  break_seen = 1;
  EXPECT_EQ(poll_break(BRK_CHECK), 1);  // once, and the flag is cleared
  EXPECT_EQ(poll_break(BRK_CHECK), 0);
  // Unlike break_seen, this flag survives being polled; only BRK_RESET clears it. BRK_ASK returns
  // on it before any question, so the output stays empty.
  cancel_all_batches = 1;
  EXPECT_EQ(poll_break(BRK_TEST), 1);
  EXPECT_EQ(poll_break(BRK_ASK), 1);
  EXPECT_EQ(poll_break(BRK_RESET), 0);
  EXPECT_EQ(cancel_all_batches, 0);
  EXPECT_EQ(poll_break(BRK_TEST), 0);
  EXPECT_EQ(con.fe.output(), "");
}

TEST(ConsoleQuestions, CancelQuestionInAForLoopNamesItsBatchFile) {
  Console con;
  batch_context* file = batch_context_new();
  file->file_name = strdup("C:\\RUN.BAT");
  // The loop's context has no file name, so the question has to climb to the outer context for it.
  batch_context* loop = batch_context_new();
  loop->for_letter = 'a';
  break_seen = 1;
  con.fe.type("n");
  EXPECT_EQ(poll_break(BRK_CHECK), 0);
  EXPECT_EQ(con.fe.output(),
            "\r\nCtrl-Break pressed.\r\nCancel batch file 'C:\\RUN.BAT'? (Yes/No/All) \r\n");
  batch_context_drop();
  batch_context_drop();
}

TEST(ConsoleQuestions, BeepIsNineHundredHertzForFourHundredMilliseconds) {
  Console con;
  uint64_t t0 = con.sm.m.now_us();
  sound_beep();
  // 400 ms of tone and 100 ms of silence make 500000 microseconds.
  EXPECT_GE(con.sm.m.now_us() - t0, 500000u);
  ASSERT_EQ(con.fe.tones().size(), 2u);
  EXPECT_NEAR(double(con.fe.tones()[0]), 900.0, 2.0);
}

}  // namespace
