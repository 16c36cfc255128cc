// DATE, and the number parser and prompt loop that TIME shares.
#include "commands/date.h"

#include <cstdlib>
#include <cstring>

#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"

const char* const day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

// The row is the result of is_leap(), the column the month from 1 to 12; column 0 is filler.
const uint8_t month_days[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Printable punctuation separates numbers, but a blank does not: "3 4" stops after 3 and leaves
// "4" as unparsed rest. OR with 0x20 folds capitals onto small letters.
bool is_separator(char c) {
  unsigned char u = (unsigned char)c;
  return u > 0x20 && u < 0x7F && !is_digit(c) && !((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
}

bool is_leap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Reads one line of at most 39 characters from standard input, without its
// line end; false at the end of input.
bool read_answer(char* buf, int size) {
  if (!rtl::fgets(buf, size, rtl::std_in)) return false;
  size_t n = strlen(buf);
  if (n && buf[n - 1] == '\n') {
    buf[n - 1] = 0;
  } else {
    // Drop the rest of an overlong line.
    int c;
    while ((c = rtl::fgetc(rtl::std_in)) != rtl::EOF_ && c != '\n') {
    }
  }
  return true;
}

}  // namespace

// Returns the first nonblank character not consumed, or null when a number is too large. values
// needs room for max entries. The separator after the last permitted number is not consumed, so
// "1-2-3-" leaves "-" for the caller to reject.
const char* parse_numbers(const char* text, int max, int* count, uint16_t* values) {
  *count = 0;
  const char* p = skip_blanks(text);
  while (is_digit(*p)) {
    unsigned value = 0;
    while (is_digit(*p)) {
      // Tested before multiplying, so value never exceeds 99999 and cannot overflow.
      if (value >= 10000) return nullptr;
      value = value * 10 + unsigned(*p++ - '0');
    }
    // Five digits can exceed a word; cut to 16 bits, 67516 would pass as year 1980.
    if (value > 0xFFFF) return nullptr;
    values[(*count)++] = uint16_t(value);
    if (!is_separator(*p) || --max == 0) break;
    ++p;
  }
  return skip_blanks(p);
}

// Blank text counts as success and leaves the date alone, which lets an empty answer end the
// prompt loop.
bool date_set_from_text(const char* text) {
  int count;
  uint16_t v[3];
  const char* rest = parse_numbers(text, 3, &count, v);
  if (!rest || *rest) return false;
  DosDate d = dos_get_date();
  if (count == 0) return true;
  unsigned year = d.year, month = d.month, day = d.day;
  // One number is the day, two are month and day; whatever is absent keeps today's value.
  if (count == 1) {
    day = v[0];
  } else {
    month = v[0];
    day = v[1];
    if (count == 3) year = v[2];
  }
  // 95 becomes 1995; 79 becomes 1979 and fails the range check below.
  if (year < 100) year += 1900;
  // The month is checked before it indexes month_days.
  if (month < 1 || month > 12 || day < 1 || day > month_days[is_leap(year)][month] ||
      year < 1980 || year > 2099)
    return false;
  d.year = uint16_t(year);
  d.month = uint8_t(month);
  d.day = uint8_t(day);
  dos_set_date(d);
  return true;
}

void ask_clock_value(unsigned prompt_msg, unsigned error_msg, bool (*set)(const char*)) {
  for (;;) {
    HeapString prompt = heap_string(fetch_message_line(prompt_msg));
    if (!prompt) return;
    rtl::fputs(prompt.get(), rtl::std_out);
    prompt.reset();
    char line[40];
    if (!read_answer(line, sizeof line)) return;
    // A break is polled before set runs, so an interrupted answer is not applied.
    if (poll_break(BRK_CHECK)) return;
    if (set(line)) return;
    show_message(error_msg);
  }
}

namespace builtin {

int date(char* args) {
  if (!*args) {
    DosDate d = dos_get_date();
    show_message(M76_CURRENT_DATE, day_names[d.weekday % 7], int(d.month), int(d.day), int(d.year));
  } else if (date_set_from_text(args)) {
    return ST_OK;
  } else {
    // A rejected argument does not end the command; the prompt loop follows.
    show_message(M43_INVALID_DATE);
  }
  ask_clock_value(M77_ENTER_DATE, M43_INVALID_DATE, date_set_from_text);
  return ST_OK;
}

}  // namespace builtin
