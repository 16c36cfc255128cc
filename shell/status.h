// Statuses that command handlers, option callbacks and the shell's routines
// return, and the exit codes the shell ends with. Any nonzero status means the
// failure has been reported already; the caller only stops.
#pragma once

enum : int {
  ST_OK = 0,
  ST_FAILED = 1,     // an error, reported
  ST_NOT_FOUND = 2,  // nothing matched (DIR)
  ST_BREAK = 3,      // stopped by Ctrl-Break
  ST_NO_MEMORY = 4,  // out of memory, reported
};

// What start-up returns after a /C command: not 0, so the interactive loop is
// skipped and the shell ends.
constexpr int ST_STARTUP_ONE_COMMAND = 6;

// The shell's exit code when the start-up log cannot be opened. (A failed
// heap check ends through the run-time library's abort, exit code 3.)
constexpr int EXIT_NO_LOG = 125;
