// What INT 21h answers for functions that DOS does not have.
#include <gtest/gtest.h>

#include "testing/fs_fixture.h"
#include "testing/kernel_calls.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

using tessera_testing::Dos;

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

// InDOS counts the calls in progress and the critical-error flag beside it
// is set while INT 24h runs; both are clear again when the call is done.
class DosFlags : public FsFixture {};

TEST_F(DosFlags, InDosAndCriticalErrorFlag) {
  Regs where = dos(Regs{.ax = 0x3400});
  auto flags = [&] { return std::pair{mem().rb(where.es, where.bx), mem().rb(where.es, uint16_t(where.bx - 1))}; };
  std::pair<uint8_t, uint8_t> seen{0xEE, 0xEE};
  m_->set_vector(0x24, m_->add_native([&](Regs& r) {
    seen = flags();
    r.set_al(3);  // Fail
  }));
  uint16_t aux = open("AUX", 1);  // nothing is attached: a write fault
  write(aux, "x");
  EXPECT_EQ(seen, (std::pair<uint8_t, uint8_t>{1, 1}));
  EXPECT_EQ(flags(), (std::pair<uint8_t, uint8_t>{0, 0}));
}

}  // namespace
}  // namespace machine
