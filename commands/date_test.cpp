// DATE and TIME: the number parser and the setters in-process, the commands
// and their prompts through the tessera binary with a fixed clock.
#include <gtest/gtest.h>

#include <string>

#include "commands/date.h"
#include "dos/dosapi.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/shell_machine.h"

using tessera_testing::HasSubstr;
using tessera_testing::StartsWith;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

// Only the count, the returned rest and the refusal are compared here; the parsed values show up
// in the date and time tests below.
TEST(ParseNumbers, SeparatorsAndLimits) {
  struct Case {
    const char* text;
    int max;
    int count;  // -1: refused
    const char* rest;
  };
  // A blank ends the list, so "12 31 99" gives one number and leaves "31 99". Reaching max stops
  // before the next separator, which stays in the rest: "1-2-3-4" with max 3 leaves "-4". 65535
  // still fits a word, while 65536 is refused although it has only five digits.
  const Case cases[] = {
      {"12-31-1999", 3, 3, ""},  {"12/31/99", 3, 3, ""},  {"12.31.1999", 3, 3, ""},
      {"12 31 99", 3, 1, "31 99"}, {"1-2-3-4", 3, 3, "-4"}, {"  7  ", 3, 1, ""},
      {"65535", 3, 1, ""},       {"65536", 3, -1, ""},   {"1-1-67516", 3, -1, ""},
      {"100000", 3, -1, ""},  {"1:2", 1, 1, ":2"},
      {"13:45 pm", 4, 2, "pm"},  {"", 3, 0, ""},        {"x1", 3, 0, "x1"},
  };
  for (const Case& k : cases) {
    int count = 0;
    // Four slots cover the largest max in the table.
    uint16_t v[4];
    const char* rest = parse_numbers(k.text, k.max, &count, v);
    if (k.count < 0) {
      EXPECT_EQ(rest, nullptr) << k.text;
      continue;
    }
    // A null rest ends the whole test here, since the comparisons below need a string.
    ASSERT_NE(rest, nullptr) << k.text;
    EXPECT_EQ(count, k.count) << k.text;
    EXPECT_STREQ(rest, k.rest) << k.text;
  }
}

// Each case sets a known date, applies the text and reads the date back, so a refused text must
// also leave the clock untouched. Fields left out keep their current value: "15" changes only the
// day, and "4-31" fails because April has 30 days. The year 99 means 1999, but 05 is refused and
// 2005 must be written in full.
TEST(DateText, ValidAndInvalidDates) {
  struct Case {
    const char* text;
    bool valid;
    uint16_t year;
    uint8_t month, day;
  };
  // The clock starts each case on Tuesday 2000-03-28.
  const Case cases[] = {
      {"12-31-1999", true, 1999, 12, 31}, {"12/31/99", true, 1999, 12, 31},
      {"12.31.1999", true, 1999, 12, 31}, {"12 31 99", false, 2000, 3, 28},
      {"2-29-2000", true, 2000, 2, 29},   {"2-29-1900", false, 2000, 3, 28},
      {"2-29-2100", false, 2000, 3, 28},  {"2-29-2004", true, 2004, 2, 29},
      {"2-29-2003", false, 2000, 3, 28},  {"1-1-05", false, 2000, 3, 28},
      {"1-1-2005", true, 2005, 1, 1},     {"15", true, 2000, 3, 15},
      {"4-31", false, 2000, 3, 28},       {"1-2-3-4", false, 2000, 3, 28},
      {"", true, 2000, 3, 28},            {"13-1-2000", false, 2000, 3, 28},
      {"0-1-2000", false, 2000, 3, 28},   {"1-0-2000", false, 2000, 3, 28},
      {"1-1-67516", false, 2000, 3, 28},  // would wrap to 1980 in a word
  };
  tessera_testing::ShellMachine sm;
  for (const Case& k : cases) {
    // The machine is shared by all cases, so without this reset an accepted date would become the
    // starting point of the next case.
    dos_set_date({2000, 3, 28, 0});
    EXPECT_EQ(date_set_from_text(k.text), k.valid) << k.text;
    DosDate d = dos_get_date();
    EXPECT_EQ(d.year, k.year) << k.text;
    EXPECT_EQ(d.month, k.month) << k.text;
    EXPECT_EQ(d.day, k.day) << k.text;
  }
}

// Unlike a date, a time needs at least hour and minute: "13" alone is refused. Seconds left out
// become 0 instead of keeping the clock's 7. With a suffix, 12 A.M. is hour 0 and 12 PM stays 12.
// "65549:0" would wrap to hour 13 in a word (65549 - 65536), so it must be refused before it is
// narrowed.
TEST(TimeText, ValidAndInvalidTimes) {
  struct Case {
    const char* text;
    bool valid;
    uint8_t hour, minute, second;
  };
  // The clock starts each case at 9:08:07.
  const Case cases[] = {
      {"13:45", true, 13, 45, 0},      {"1:45p", true, 13, 45, 0},
      {"12:00 A.M.", true, 0, 0, 0},   {"12:30 PM", true, 12, 30, 0},
      {"12:05a", true, 0, 5, 0},       {"11:05 am", true, 11, 5, 0},
      {"1:02:03.04", true, 1, 2, 3},   {"13", false, 9, 8, 7},
      {"24:00", false, 9, 8, 7},       {"10:60", false, 9, 8, 7},
      {"1:2:3.100", false, 9, 8, 7},   {"1:30 x", false, 9, 8, 7},
      {"", true, 9, 8, 7},             {"65549:0", false, 9, 8, 7},
  };
  tessera_testing::ShellMachine sm;
  for (const Case& k : cases) {
    dos_set_time({9, 8, 7, 0});
    EXPECT_EQ(time_set_from_text(k.text), k.valid) << k.text;
    // Hundredths are not compared, so "1:02:03.04" checks only that the fraction is accepted.
    DosClock t = dos_get_time();
    EXPECT_EQ(t.hour, k.hour) << k.text;
    EXPECT_EQ(t.minute, k.minute) << k.text;
    EXPECT_EQ(t.second, k.second) << k.text;
  }
}

tessera_testing::TesseraRun at(const char* clock, const std::string& line,
                               const std::string& keys = "") {
  // The directory serves as drive C: and must outlive the run, so it is held in a local and not
  // built inside the call.
  TempDir c;
  return run_tessera({"--drive", "C=" + c.path(), "--clock", clock, "/C", line}, keys);
}

TEST(DateCommand, ShowsAndAsksUntilValid) {
  // The first line typed is refused and brings the prompt back; the empty second line counts as
  // valid and ends the loop with the date unchanged.
  auto r = at("2000-03-28T09:05:07", "date", "1-1-05\n\n");
  EXPECT_EQ(r.out,
            "Current date is Tue 03-28-2000\r\n"
            "Enter new date (mm-dd-[yy]yy):1-1-05\r\nInvalid date.\r\n"
            "Enter new date (mm-dd-[yy]yy):\r\n\r\n");
  // A valid argument sets the date and asks nothing; an invalid one asks.
  EXPECT_EQ(at("2000-03-28T09:05:07", "date 12-31-1999").out, "\r\n");
  // With no input left after the bad argument, the prompt appears once and the end of input ends
  // the command.
  EXPECT_EQ(at("2000-03-28T09:05:07", "date 2-30", "").out,
            "Invalid date.\r\nEnter new date (mm-dd-[yy]yy):\r\n");
}

// Noon and midnight both show as hour 12, and only the a or p behind the time tells them apart.
// The match stops at the point after the seconds, leaving the digits behind it open.
TEST(TimeCommand, TwelveHourDisplay) {
  EXPECT_THAT(at("2000-03-28T12:05:07", "time").out, StartsWith("Current time is 12:05:07."));
  EXPECT_THAT(at("2000-03-28T00:05:07", "time").out, StartsWith("Current time is 12:05:07."));
  // 24:00 is past the last hour and asks again; 1:45p is accepted and ends the loop.
  std::string pm = at("2000-03-28T13:05:07", "time", "24:00\n1:45p\n").out;
  EXPECT_THAT(pm, StartsWith("Current time is  1:05:07."));
  EXPECT_THAT(pm,
              HasSubstr("p\r\nEnter new time:24:00\r\nInvalid time.\r\nEnter new time:1:45p\r\n"));
  std::string am = at("2000-03-28T00:05:07", "time", "\n").out;
  EXPECT_THAT(am, HasSubstr("a\r\nEnter new time:"));
}

}  // namespace
