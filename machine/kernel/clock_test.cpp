// The PC's clock as DOS (2Ah-2Dh) and the BIOS (INT 1Ah) see it.
#include "machine/bios/clock.h"

#include <gtest/gtest.h>

#include "machine/bios/pc.h"
#include "testing/kernel_calls.h"

namespace machine {
namespace {

using tessera_testing::Dos;

// Each test but the last builds one of these, so it starts on a fresh machine 1.5 seconds before
// midnight at the end of 1999. date() and time() read the clock back through DOS calls as text,
// which lets a test compare every field at once.
struct ClockDos : Dos {
  ClockDos() {
    m.set_virtual_time(true);
    ClockTime t;
    t.year = 1999, t.month = 12, t.day = 31;
    t.hour = 23, t.minute = 59, t.second = 58, t.hundredths = 50;
    EXPECT_TRUE(m.pc().start_clock_at(t));
  }
  std::string date() {
    Regs r = call(0x2A00);
    char b[32];
    // CX holds the year, DH the month, DL the day and AL the weekday counted from Sunday as 0, so
    // a Friday ends in "/5".
    snprintf(b, sizeof b, "%04u-%02u-%02u/%u", r.cx, r.dh(), r.dl(), r.al());
    return b;
  }
  std::string time() {
    Regs r = call(0x2C00);
    char b[32];
    snprintf(b, sizeof b, "%02u:%02u:%02u.%02u", r.ch(), r.cl(), r.dh(), r.dl());
    return b;
  }
};

TEST(Clock, FixedStartMovesWithMachineTime) {
  ClockDos d;
  EXPECT_EQ(d.date(), "1999-12-31/5");  // a Friday
  EXPECT_EQ(d.time(), "23:59:58.50");
  // 58.50 s plus 2 s is 60.50 s, which carries through minute, hour, day, month and year and
  // leaves 00.50.
  d.m.wait_us(2'000'000);  // over midnight and into a new year
  EXPECT_EQ(d.date(), "2000-01-01/6");
  EXPECT_EQ(d.time(), "00:00:00.50");
  ClockTime t = d.k().now();
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.second, 0);
}

TEST(Clock, SetDateValidatesAndKeepsTime) {
  // The accepted years run from 1980 to 2099; 2000 is a leap year because 400 divides it.
  struct Case {
    uint16_t year;
    uint8_t month, day;
    bool ok;
  } cases[] = {
      {2000, 2, 29, true},  {2004, 2, 29, true},  {2003, 2, 29, false}, {1900, 2, 29, false},
      {2100, 1, 1, false},  {1979, 12, 31, false}, {1980, 1, 1, true},  {2099, 12, 31, true},
      {2024, 4, 31, false}, {2024, 13, 1, false}, {2024, 0, 1, false},  {2024, 1, 0, false},
  };
  for (const Case& c : cases) {
    ClockDos d;
    // DX packs month and day in binary: 29 February is 0x021D.
    Regs r = d.call(0x2B00, 0, c.year, uint16_t(c.month << 8 | c.day));
    EXPECT_EQ(r.al(), c.ok ? 0 : 0xFF) << c.year << "-" << int(c.month) << "-" << int(c.day);
    if (c.ok) {
      char want[16];
      snprintf(want, sizeof want, "%04u-%02u-%02u", c.year, c.month, c.day);
      // The first ten characters leave out the weekday, which the table does not give.
      EXPECT_EQ(d.date().substr(0, 10), want);
    } else {
      EXPECT_EQ(d.date(), "1999-12-31/5");
    }
    EXPECT_EQ(d.time(), "23:59:58.50");
  }
}

TEST(Clock, SetTimeValidatesAndKeepsDate) {
  struct Case {
    uint8_t h, m, s, hs;
    bool ok;
  } cases[] = {
      {13, 45, 0, 0, true}, {0, 0, 0, 0, true},    {23, 59, 59, 99, true},
      {24, 0, 0, 0, false}, {12, 60, 0, 0, false}, {12, 0, 60, 0, false}, {12, 0, 0, 100, false},
  };
  for (const Case& c : cases) {
    ClockDos d;
    // CX packs hour and minute, DX second and hundredths: 13:45 gives CX 0x0D2D.
    Regs r = d.call(0x2D00, 0, uint16_t(c.h << 8 | c.m), uint16_t(c.s << 8 | c.hs));
    EXPECT_EQ(r.al(), c.ok ? 0 : 0xFF) << int(c.h) << ":" << int(c.m);
    char want[16];
    snprintf(want, sizeof want, "%02u:%02u:%02u.%02u", c.h, c.m, c.s, c.hs);
    EXPECT_EQ(d.time(), c.ok ? want : "23:59:58.50");
    EXPECT_EQ(d.date(), "1999-12-31/5");
  }
}

// DOS sets the clock that the BIOS reads: INT 1Ah 02h and 04h in BCD.
TEST(Clock, BiosReadsWhatDosSet) {
  ClockDos d;
  d.call(0x2B00, 0, 2024, 2 << 8 | 29);
  d.call(0x2D00, 0, 13 << 8 | 45, 7 << 8);
  Regs date, time;
  date.ax = 0x0400;
  time.ax = 0x0200;
  d.m.interrupt(0x1A, date);
  d.m.interrupt(0x1A, time);
  // BCD keeps one decimal digit per nibble, so 2024 reads 0x2024, where binary would be 0x07E8.
  EXPECT_EQ(date.cx, 0x2024);
  EXPECT_EQ(date.dx, 0x0229);
  EXPECT_EQ(time.cx, 0x1345);
  EXPECT_EQ(time.dh(), 0x07);
}

TEST(Clock, StartsFromHostAndRejectsBadStart) {
  Dos d;
  ClockTime t = d.k().now();
  EXPECT_GE(t.year, 2020);
  ClockTime bad;
  // No year has a 30 February, so the default year does not matter.
  bad.month = 2, bad.day = 30;
  EXPECT_FALSE(d.m.pc().start_clock_at(bad));
  EXPECT_EQ(d.k().now().year, t.year);
}

}  // namespace
}  // namespace machine
