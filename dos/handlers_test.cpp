// The shell's critical-error and Ctrl-C handlers, raised by the kernel as a
// failing DOS call would raise them.
#include "dos/handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dosapi.h"
#include "dos/int86.h"
#include "machine/frontends/test_frontend.h"
#include "machine/kernel/kernel.h"
#include "shell/shell.h"
#include "testing/shell_machine.h"

namespace {

using machine::CritAction;

// AH bits: not a disk, Ignore, Retry and Fail allowed.
constexpr uint8_t kDev = 0x80, kIgn = 0x20, kRet = 0x10, kFai = 0x08;

// Installs both handlers on a fresh machine, with a front end to type keys and collect output. The
// handler state is global, so it is reset at both ends: a crit_count of 4 left by one test would
// make the next test's first error fail without a question.
struct Handlers {
  tessera_testing::ShellMachine sm;
  machine::TestFrontend fe{sm.m};
  Handlers() {
    handler_state = {};
    install_break_handler();
    install_crit_handler();
  }
  ~Handlers() { handler_state = {}; }
  // Raises a critical error as the kernel would. The keys are queued first because the call
  // returns only after the handler has its answer. The defaults give code 0, "Write Protect
  // Error", and drive 1, which prints as B since 0 is A.
  CritAction raise(uint8_t ah, const std::string& keys, uint8_t code = 0, uint8_t drive = 1,
                   machine::FarPtr header = {}) {
    fe.clear_output();
    fe.type(keys);
    return sm.m.kernel().critical_error(ah, drive, code, header);
  }
};

TEST(CritHandler, PromptOffersTheAllowedAnswers) {
  const std::string line = "\n\r\nWrite Protect Error error on drive B\n\r";
  struct {
    uint8_t ah;
    const char* prompt;
  } cases[] = {
      {kIgn | kRet | kFai, "Abort, Retry, Fail, or Ignore?"},
      {kRet | kFai, "Abort, Retry, or Fail?"},
      {kRet | kIgn, "Abort, Retry, or Ignore?"},
      {kFai | kIgn, "Abort, Fail, or Ignore?"},
      {kRet, "Abort, or Retry?"},
      {kFai, "Abort, or Fail?"},
      {kIgn, "Abort, or Ignore?"},
      {0, "Abort?"},
  };
  for (auto& c : cases) {
    Handlers h;
    // The key is upcased for matching only, so the echo in the expected output stays a small "a".
    h.raise(c.ah, "a");
    EXPECT_EQ(h.fe.output(), line + c.prompt + "a\n\r") << c.prompt;
  }
}

// A choice that is not allowed turns into Fail if that is allowed, otherwise into Abort: "r" with
// only Fail gives Fail, "f" with only Retry gives Abort.
TEST(CritHandler, AnswersNeverGoBeyondWhatIsAllowed) {
  struct {
    uint8_t ah;
    const char* keys;
    CritAction answer;
  } cases[] = {
      {kIgn | kRet | kFai, "r", CritAction::Retry},
      {kIgn | kRet | kFai, "I", CritAction::Ignore},
      {kIgn | kRet | kFai, "f", CritAction::Fail},
      {kFai, "r", CritAction::Fail},
      {kFai, "i", CritAction::Fail},
      {kRet, "f", CritAction::Abort},
      {0, "i", CritAction::Abort},
      {kIgn | kRet | kFai, "x\x1b\rI", CritAction::Ignore},  // other keys ask again
  };
  for (auto& c : cases) {
    Handlers h;
    EXPECT_EQ(h.raise(c.ah, c.keys), c.answer) << c.keys;
  }
  Handlers h;
  // F1 arrives as an extended key, a 0 followed by a second code that the handler must also
  // consume. It echoes nothing, and each useless key brings the whole question back.
  h.raise(kRet | kFai, "q\x1bOPf");  // q, F1, f
  const std::string ask = "\n\r\nWrite Protect Error error on drive B\n\rAbort, Retry, or Fail?";
  EXPECT_EQ(h.fe.output(), ask + "q\n\r" + ask + "\n\r" + ask + "f\n\r");
}

TEST(CritHandler, ErrorTextsAndDeviceNames) {
  EXPECT_STREQ(crit_error_text(0), "Write Protect Error");
  EXPECT_STREQ(crit_error_text(0x0B), "Read Fault");
  EXPECT_STREQ(crit_error_text(0x0C), "General Failure");
  EXPECT_STREQ(crit_error_text(0xFF), "General Failure");
  Handlers h;
  uint16_t seg = dos::xfer_seg();
  // Builds just enough of a device header: the blank-padded name at offset 0x0A, which the handler
  // cuts at the first blank.
  dos::far_write(seg, 0x0880 + 0x0A, "PRN     ", 8);
  h.raise(kDev | kRet | kFai, "f", 0x09, 0, {seg, 0x0880});
  EXPECT_EQ(h.fe.output(), "\n\r\nOut of Paper error on PRN\n\rAbort, Retry, or Fail?f\n\r");
  // Without the device bit the header is ignored and drive 2 prints as C.
  h.raise(kFai, "f", 0x0C, 2);
  EXPECT_EQ(h.fe.output(), "\n\r\nGeneral Failure error on drive C\n\rAbort, or Fail?f\n\r");
}

TEST(CritHandler, AutoFailAndTheFifthErrorInARow) {
  Handlers h;
  crit_autofail = 1;
  EXPECT_EQ(h.raise(kRet | kFai, ""), CritAction::Fail);
  EXPECT_EQ(h.fe.output(), "");
  crit_autofail = 0;
  // Errors answered by autofail are not counted, so these four retries bring crit_count from 0 to
  // 4. The next error makes 5 and is failed with no key read, which also resets the count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h.raise(kRet | kFai, "r"), CritAction::Retry) << i;
  EXPECT_EQ(h.raise(kRet | kFai, ""), CritAction::Fail);
  EXPECT_EQ(h.fe.output(), "Fail on INT24\n\r");
  EXPECT_EQ(h.raise(kRet | kFai, "i"), CritAction::Fail);  // asks again, and Fail resets
  EXPECT_EQ(crit_count, 0);
  // Ignore, like Retry, leaves the count standing; only Abort and Fail clear it.
  EXPECT_EQ(h.raise(kIgn, "i"), CritAction::Ignore);
  EXPECT_EQ(crit_count, 1);
}

TEST(CritHandler, AbortEndsTheRunningCommandOnly) {
  Handlers h;
  {
    AbortCatcher catcher;
    // Abort makes the kernel end the shell's process through the terminate address in its PSP,
    // where the shell's stub throws because a catcher is alive.
    EXPECT_THROW(h.raise(kRet | kFai, "a"), CommandAborted);
  }
  // Outside the command loop there is no command to end: the call fails.
  EXPECT_EQ(h.raise(kRet | kFai, "a"), CritAction::Abort);
  EXPECT_FALSE(h.sm.m.powered_off());
  // With the input gone for good nobody can answer: Fail where allowed.
  EXPECT_EQ(h.raise(kRet | kFai, ""), CritAction::Fail);
  EXPECT_EQ(h.raise(kRet, ""), CritAction::Abort);
}

TEST(BreakHandler, NotesTheBreakForTheShellAndEndsAProgram) {
  Handlers h;
  h.sm.m.kernel().ctrl_c();
  EXPECT_EQ(break_seen, 1);
  EXPECT_FALSE(h.sm.m.powered_off());
  // Cleared so that the last check can show that a program's break leaves it alone.
  break_seen = 0;
  dos::Regs r;
  r.ax = 0x5000;
  r.bx = uint16_t(h.sm.psp + 0x100);  // some other process is current
  // DOS 50h makes BX the current PSP, so the handler no longer takes the shell for the running
  // process.
  dos::int21(r);
  dos::Regs in;
  // Called directly, so the carry answer can be read without the kernel acting on it.
  break_handler(in);
  EXPECT_TRUE(in.carry());
  EXPECT_EQ(break_seen, 0);
}

}  // namespace
