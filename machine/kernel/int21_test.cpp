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

// A function that has sub-functions fails the ones it lacks with error 1
// (33h answers AL=FFh instead); 44h looks at the handle of 02h-05h first.
TEST(Int21, SubFunctionsWithoutARowAreRefused) {
  Dos d;
  struct Case {
    uint16_t ax, bx, cx, dx;
    uint16_t error;
  };
  for (const Case& c : {Case{0x4402, 99, 0, 0, 6}, Case{0x440C, 1, 0, 0, 1},
                        Case{0x4B02, 0, 0, 0, 1}, Case{0x5804, 0, 0, 0, 1}, Case{0x6500, 0xFFFF, 5, 0xFFFF, 1},
                        Case{0x6500, 437, 5, 99, 2}, Case{0x6603, 0, 0, 0, 1}}) {
    Regs r = d.call(c.ax, c.bx, c.cx, c.dx);
    EXPECT_TRUE(r.carry()) << std::hex << c.ax;
    EXPECT_EQ(r.ax, c.error) << std::hex << c.ax;
  }
  Regs r = d.call(0x3307);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.al(), 0xFF);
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
