// What INT 21h answers for functions that DOS does not have.
#include <gtest/gtest.h>

#include "machine/kernel/test_support.h"

namespace machine {
namespace {

using testing::Dos;

// A program probes for a function by its answer: AL=00h with AH and the
// flags as they were, as DOS leaves them.
TEST(Int21, FunctionsWithoutAServiceAnswerAlZero) {
  Dos d;
  for (uint16_t ax : {0x1855, 0x1D01, 0x6B00, 0x77FF, 0xFFFF}) {
    for (bool carry : {false, true}) {
      Regs r;
      r.ax = ax;
      r.bx = 0x1234;
      r.set_flag(CF, carry);
      d.m.interrupt(0x21, r);
      EXPECT_EQ(r.ax, ax & 0xFF00) << std::hex << ax;
      EXPECT_EQ(r.carry(), carry) << std::hex << ax;
      EXPECT_EQ(r.bx, 0x1234);
    }
  }
}

// Without long-name support every 71xxh call says so: AX=7100h, carry set.
TEST(Int21, LongNameFunctionsAreNotSupported) {
  Dos d;
  for (uint16_t ax : {0x7139, 0x714E, 0x716C, 0x71A0, 0x71A6}) {
    Regs r = d.call(ax);
    EXPECT_TRUE(r.carry()) << std::hex << ax;
    EXPECT_EQ(r.ax, 0x7100) << std::hex << ax;
  }
}

}  // namespace
}  // namespace machine
