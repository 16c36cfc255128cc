/*
 * Calls ctrl_c and critical_error directly and checks what the INT 23h and INT 24h handlers
 * receive and what their answers lead to. Native handlers record registers or give a chosen
 * answer. When a process ends, control comes back to the test as an Unwound exception thrown from
 * the INT 22h address in the shell's PSP, while without that address the machine powers off.
 */
#include <gtest/gtest.h>

#include "machine/kernel/process.h"
#include "testing/kernel_calls.h"

namespace machine {
namespace {

using tessera_testing::Dos;

struct Unwound {};

// A shell as the first process with an unwinding INT 22h callback, as the
// command loop installs it.
struct ShellDos : Dos {
  uint16_t psp;
  ShellDos() {
    FirstProcess p;
    p.program = "Z:\\COMMAND.COM";
    psp = k().start_first_process(p);
    // Stored only after start_first_process, which yields the PSP that holds it.
    FarPtr back = m.add_native([](Regs&) { throw Unwound{}; });
    mem().ww(psp, psp::kInt22, back.off);
    mem().ww(psp, psp::kInt22 + 2, back.seg);
  }
};

TEST(CtrlC, HandlerDecidesWhetherTheProcessEnds) {
  ShellDos d;
  bool carry = false;
  uint16_t seen_psp = 0;
  d.m.set_vector(0x23, d.m.add_native([&](Regs& r) {
    seen_psp = d.call(0x5100).bx;  // the shell's handler asks DOS who runs
    r.set_flag(CF, carry);
  }));
  d.k().ctrl_c();
  EXPECT_EQ(seen_psp, d.psp);
  EXPECT_FALSE(d.m.powered_off());

  // The handler captured carry by reference, so the one already installed now asks for the end.
  carry = true;
  EXPECT_THROW(d.k().ctrl_c(), Unwound);
  EXPECT_EQ(d.k().last_exit().kind, EndKind::CtrlC);
}

TEST(CtrlC, DefaultHandlerEndsTheProcess) {
  Dos d;
  FirstProcess p;
  p.program = "Z:\\COMMAND.COM";
  d.k().start_first_process(p);
  d.k().ctrl_c();
  EXPECT_TRUE(d.m.powered_off());
  EXPECT_EQ(d.k().last_exit().kind, EndKind::CtrlC);
}

TEST(CriticalError, HandlerSeesDosRegisters) {
  ShellDos d;
  Regs seen;
  d.m.set_vector(0x24, d.m.add_native([&](Regs& r) {
    seen = r;
    r.set_al(1);
  }));
  EXPECT_EQ(d.k().critical_error(0x38, 1, 0x00, {0x0070, 0x0048}), CritAction::Retry);
  EXPECT_EQ(seen.ah(), 0x38);
  EXPECT_EQ(seen.al(), 1);
  EXPECT_EQ(seen.di, 0);
  EXPECT_EQ(seen.bp, 0x0070);
  EXPECT_EQ(seen.si, 0x0048);
}

// An answer that is not allowed becomes Fail, and Fail that is not allowed Abort.
TEST(CriticalError, AnswersAreEnforced) {
  // With 10h only Retry is allowed: answer 0 first becomes 3, and as 3 is not allowed either it
  // ends as 2, Abort.
  struct Case {
    uint8_t allowed, answer;
    CritAction result;
  } cases[] = {
      {0x38, 0, CritAction::Ignore}, {0x38, 1, CritAction::Retry}, {0x38, 3, CritAction::Fail},
      {0x18, 0, CritAction::Fail},   {0x28, 1, CritAction::Fail},  {0x30, 3, CritAction::Abort},
      {0x10, 0, CritAction::Abort},  {0x00, 1, CritAction::Abort}, {0x38, 9, CritAction::Abort},
      {0x38, 2, CritAction::Abort},
  };
  for (const Case& c : cases) {
    // A fresh shell for each case, since an Abort ends the process.
    ShellDos d;
    d.m.set_vector(0x24, d.m.add_native([&](Regs& r) { r.set_al(c.answer); }));
    if (c.result == CritAction::Abort) {
      EXPECT_THROW(d.k().critical_error(c.allowed, 2, 2, {}), Unwound)
          << std::hex << int(c.allowed) << " " << int(c.answer);
      EXPECT_EQ(d.k().last_exit().kind, EndKind::CriticalError);
      EXPECT_EQ(d.k().current_psp(), d.psp);
    } else {
      EXPECT_EQ(d.k().critical_error(c.allowed, 2, 2, {}), c.result)
          << std::hex << int(c.allowed) << " " << int(c.answer);
    }
  }
}

TEST(CriticalError, DefaultFailsAndNestedErrorFails) {
  ShellDos d;
  EXPECT_EQ(d.k().critical_error(0x38, 0, 2, {}), CritAction::Fail);
  CritAction inner{};
  d.m.set_vector(0x24, d.m.add_native([&](Regs& r) {
    // Runs while the outer error is still being handled, so it fails at once without entering this
    // handler again. The outer call still gets its own answer, 0, which 38h allows.
    inner = d.k().critical_error(0x38, 0, 2, {});
    r.set_al(0);
  }));
  EXPECT_EQ(d.k().critical_error(0x38, 0, 2, {}), CritAction::Ignore);
  EXPECT_EQ(inner, CritAction::Fail);
}

}  // namespace
}  // namespace machine
