// TIME: shows the time on a 12-hour clock and sets it from text.
#include <cstring>

#include "commands/date.h"
#include "dos/dosapi.h"
#include "shell/builtins.h"
#include "shell/messages.h"
#include "shell/status.h"

// Parses the whole text before touching the clock, so rejected input leaves the time unchanged.
// Both the command line and the prompt in time() go through it.
bool time_set_from_text(const char* text) {
  int count;
  uint16_t v[4] = {0, 0, 0, 0};
  const char* rest = parse_numbers(text, 4, &count, v);
  if (!rest) return false;
  char mark = 0;
  char c = rest[0] >= 'a' && rest[0] <= 'z' ? char(rest[0] - 32) : rest[0];
  if (c == 'A' || c == 'P') {
    mark = c;
    ++rest;
    if (*rest == 'M' || *rest == 'm') ++rest;
    else if (rest[0] == '.' && (rest[1] == 'M' || rest[1] == 'm') && rest[2] == '.') rest += 3;
    while (*rest == ' ' || (*rest >= 0x09 && *rest <= 0x0D)) ++rest;
  }
  if (*rest) return false;
  // No number counts as success without setting the clock; a lone hour is refused. Fields not
  // given stay 0.
  if (count == 0) return true;
  if (count == 1) return false;
  unsigned hour = v[0];
  // 12 a becomes hour 0, 12 p stays 12, and 5 p becomes 17. Hours from 13 up pass through with
  // either mark.
  if (mark == 'A' && hour == 12) hour = 0;
  if (mark == 'P' && hour >= 1 && hour <= 11) hour += 12;
  if (hour > 23 || v[1] >= 60 || v[2] >= 60 || v[3] >= 100) return false;
  DosClock t{uint8_t(hour), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
  dos_set_time(t);
  return true;
}

namespace builtin {

int time(char* args) {
  if (!*args) {
    DosClock t = dos_get_time();
    int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    show_message(M78_CURRENT_TIME, h12, int(t.minute), int(t.second), int(t.hundredths),
                 t.hour < 12 ? 'a' : 'p');
  } else if (time_set_from_text(args)) {
    return ST_OK;
  } else {
    // Bad text on the command line falls through to the prompt below; good text has already
    // returned.
    show_message(M44_INVALID_TIME);
  }
  ask_clock_value(M79_ENTER_TIME, M44_INVALID_TIME, time_set_from_text);
  return ST_OK;
}

}  // namespace builtin
