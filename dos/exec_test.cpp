/*
 * Checks exec from both sides: what the child finds in its PSP, and what the caller gets back.
 * Each case builds a fresh ExecRig, sets how the program is to end, calls exec on C:\NAT.COM and
 * then reads the strings that the native code stored in the rig. These strings stay empty when no
 * program ran. break_seen is global, so the test that depends on it clears it before each call.
 */
#include "dos/exec.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/handlers.h"
#include "machine/kernel/exec.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;
using tessera_testing::TempDir;

namespace {

// A machine whose drive C: holds NAT.COM, a program that runs as native code:
// it records what its PSP holds and ends as `end` says.
struct ExecRig {
  // Declared before the machine so that it is destroyed after it; the mounted directory outlives
  // its user.
  TempDir dir;
  ShellMachine t{ShellMachine::bare()};
  std::string tail, fcb1, fcb2;
  uint8_t code = 0;
  machine::EndKind kind = machine::EndKind::Normal;

  ExecRig() {
    t.mount('C', dir.path());
    t.mount('Z', dir.path());
    const std::string head = "NATIVE TEST PROGRAM";
    dir.write("NAT.COM", head);
    t.m.kernel().exec().add_native_program(
        {std::vector<uint8_t>(head.begin(), head.end()), [this](uint16_t psp) {
           // PSP offsets: the tail is at 80h, the FCBs at 5Ch and 6Ch. Twelve bytes of an FCB
           // cover the drive and the 8 + 3 name.
           tail = t.bytes(psp, 0x80, 128);
           fcb1 = t.bytes(psp, 0x5C, 12);
           fcb2 = t.bytes(psp, 0x6C, 12);
           if (kind != machine::EndKind::Normal) t.m.kernel().terminate(code, kind);
           return int(code);
         }});
  }
};

std::string fcb(char drive, const std::string& name) {
  // The count form of the constructor keeps drive 0 as a real NUL byte.
  std::string f(1, drive);
  f += name;
  f.resize(12, ' ');
  return f;
}

TEST(Exec, TailAndFcbsFromTheArgumentText) {
  struct Case {
    std::string args, fcb1, fcb2;
  } cases[] = {
      {"", fcb(0, ""), fcb(0, "")},
      {"C:FOO.TXT Z:BAR", fcb(3, "FOO     TXT"), fcb(26, "BAR")},
      {"one,two three", fcb(0, "ONE"), fcb(0, "TWO")},
      {"/x one", fcb(0, ""), fcb(0, "")},  // a switch ends the name at once
      {"Q:FOO.TXT BAR", fcb(17, "FOO     TXT"), fcb(0, "")},  // a bad drive stops the parse
  };
  for (const Case& c : cases) {
    ExecRig rig;
    ASSERT_EQ(exec("C:\\NAT.COM", c.args.c_str(), 0), 0) << c.args;
    EXPECT_EQ(uint8_t(rig.tail[0]), c.args.size()) << c.args;
    EXPECT_EQ(rig.tail.substr(1, c.args.size() + 1), c.args + "\r") << c.args;
    EXPECT_EQ(rig.fcb1, c.fcb1) << c.args;
    EXPECT_EQ(rig.fcb2, c.fcb2) << c.args;
  }
}

TEST(Exec, LongArgumentTextIsCutToTheTail) {
  // One below the limit, exactly at it and far above: 126 characters with the length byte and the
  // CR fill the 128 bytes.
  for (size_t n : {125u, 126u, 200u}) {
    ExecRig rig;
    std::string args(n, 'a');
    ASSERT_EQ(exec("C:\\NAT.COM", args.c_str(), 0), 0);
    size_t kept = std::min<size_t>(n, 126);
    EXPECT_EQ(uint8_t(rig.tail[0]), kept);
    EXPECT_EQ(rig.tail.substr(1, kept + 1), std::string(kept, 'a') + "\r");
  }
}

TEST(Exec, ResultAndBreakFlagFromTheChildsEnd) {
  struct Case {
    uint8_t code;
    machine::EndKind kind;
    int result, break_seen;
  } cases[] = {
      {7, machine::EndKind::Normal, 7, 0},
      {0, machine::EndKind::CtrlC, 3, 1},
      {5, machine::EndKind::CtrlC, 5, 1},
      {0, machine::EndKind::CriticalError, 0, 0},
  };
  for (const Case& c : cases) {
    ExecRig rig;
    rig.code = c.code;
    rig.kind = c.kind;
    break_seen = 0;
    EXPECT_EQ(exec("C:\\NAT.COM", "", 0), c.result);
    EXPECT_EQ(break_seen, c.break_seen);
  }
  // Leaves the flag clear for tests that run later in the same process.
  break_seen = 0;
}

TEST(Exec, FailedStartGivesTheDosError) {
  ExecRig rig;
  EXPECT_EQ(exec("C:\\NONE.COM", "", 0), 2);
  EXPECT_EQ(exec("C:\\NO\\NAT.COM", "", 0), 3);
  EXPECT_EQ(rig.tail, "");  // nothing ran
}

}  // namespace
