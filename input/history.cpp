/*
 * Keeps entered lines packed back to back in one heap buffer, with starts[count] equal to used, so
 * the end of the newest line is where the next one goes. Storing drops the oldest lines until the
 * new one fits and sets recall just past the newest. Fetching steps recall first, then copies out
 * the line it names.
 */
#include "input/history.h"

#include <cstdlib>
#include <cstring>

#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/shell.h"

HistoryState history_state;
SESSION_STATE(history_state, [](HistoryState&) { history_clear(); });

namespace {

constexpr long kMinSize = 256, kMaxSize = 32768;

// The buffer, allocated at its first use; null when it cannot be had.
char* buffer() {
  HistoryState& h = history_state;
  // A failed allocation is remembered and not tried again until history_clear resets the flag.
  if (!h.buffer && !h.unavailable) {
    h.buffer = static_cast<char*>(malloc(h.size));
    h.unavailable = h.buffer == nullptr;
  }
  return h.buffer;
}

// Needs at least one stored line. With "ab" and "cde" the starts are 0, 3, 7: gone is 3, four
// bytes move down, and the starts become 0, 4, end mark included.
void drop_oldest() {
  HistoryState& h = history_state;
  uint16_t gone = h.starts[1];
  memmove(h.buffer, h.buffer + gone, size_t(h.used - gone));
  h.used = uint16_t(h.used - gone);
  for (int i = 0; i < h.count; ++i) h.starts[i] = uint16_t(h.starts[i + 1] - gone);
  --h.count;
  if (dbg_output) {
    rtl::printf("Reduced size:  %ld lines\n", long(h.count));
    for (int i = 0; i < h.count; ++i) rtl::printf("%d: %s\n", i, h.buffer + h.starts[i]);
  }
}

void store(const char* line) {
  HistoryState& h = history_state;
  size_t need = strlen(line) + 1;
  // A line larger than the whole buffer is refused before anything is dropped for it.
  if (!buffer() || need > h.size) return;
  while (h.count > 0 && (h.used + need > h.size || h.count >= HISTORY_MAX_LINES)) drop_oldest();
  memcpy(h.buffer + h.used, line, need);
  h.starts[h.count] = h.used;
  h.used = uint16_t(h.used + need);
  ++h.count;
  h.starts[h.count] = h.used;
  h.recall = h.count;
}

void fetch(int line, char* buf, int size) {
  // Zeroing first makes a step past the newest line come back empty.
  memset(buf, 0, size_t(size));
  HistoryState& h = history_state;
  if (line < 0 || line >= h.count || !h.buffer) return;
  strncpy(buf, h.buffer + h.starts[line], size_t(size - 2));
}

// Leading decimal digits as a number (0 when there are none), held at a
// bound above the largest size so that long digit strings stay invalid.
long leading_number(const char* s) {
  long n = 0;
  // "99999" passes kMaxSize at its fifth digit, and further digits then leave n unchanged, so it
  // cannot overflow.
  for (; *s >= '0' && *s <= '9'; ++s) n = n > kMaxSize ? n : n * 10 + (*s - '0');
  return n;
}

}  // namespace

void history_clear() {
  HistoryState& h = history_state;
  free(h.buffer);
  h.buffer = nullptr;
  h.unavailable = false;
  h.count = h.used = h.recall = 0;
  h.starts[0] = 0;
}

void history_access(int16_t direction, char* buf, int size) {
  HistoryState& h = history_state;
  if (direction == 0) {
    store(buf);
  } else if (direction < 0) {
    if (h.recall > 0) --h.recall;
    fetch(h.recall, buf, size);
  } else {
    if (h.recall < h.count) ++h.recall;
    fetch(h.recall, buf, size);
  }
}

int builtin::history(char* args) {
  if (!*args) {
    show_message(M70_HISTORY_SIZE, unsigned(history_state.size));
    return ST_OK;
  }
  long n = leading_number(args);
  if (n < kMinSize || n > kMaxSize) {
    show_message(M31_INVALID_HISTORY_SIZE);
    return ST_FAILED;
  }
  // The buffer still has the old size, so it must go before store checks against the new one; the
  // lines go with it.
  history_state.size = uint16_t(n);
  history_clear();
  return ST_OK;
}
