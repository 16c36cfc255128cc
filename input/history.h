// The command history: the last lines typed at the keyboard, kept in one
// byte buffer of a settable size for the Up and Down keys, and the HISTORY
// command (builtin::history).
#pragma once
#include <cstdint>

constexpr int HISTORY_MAX_LINES = 64;

// Kept together so that a secondary shell can run with a fresh set.
struct HistoryState {
  uint16_t size = 256;      // bytes of the buffer, 256..32768
  char* buffer = nullptr;   // the lines with their terminators, oldest first
  uint16_t starts[HISTORY_MAX_LINES + 1] = {};  // where line i begins
  uint16_t count = 0;       // lines stored
  uint16_t used = 0;        // bytes the lines take
  uint16_t recall = 0;      // line Up or Down fetched last; count after a store
  bool unavailable = false; // the buffer could not be had
};
extern HistoryState history_state;

// Releases the buffer and forgets every line; the size stays.
void history_clear();

// direction 0 stores buf's text as the newest line; < 0 fetches the previous
// line into buf, > 0 the next one (empty after the newest). buf holds size
// bytes; a fetched line is cut to size - 2 characters.
void history_access(int16_t direction, char* buf, int size);
