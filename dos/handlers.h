// The shell's Ctrl-C (INT 23h) and critical-error (INT 24h) handlers, and the
// way an Abort answer ends the command that was running.
#pragma once
#include <cstdint>

namespace dos { struct Regs; }

// The handlers' state, kept together so that a secondary shell can run with
// a fresh set.
struct HandlerState {
  int break_seen = 0;       // a Ctrl-C or Ctrl-Break not yet handled
  int crit_autofail = 0;    // answer every critical error with Fail (/F)
  uint16_t crit_count = 0;  // critical errors since the last Abort or Fail
  int abort_catchers = 0;   // run_abortable calls in progress
};
extern HandlerState handler_state;

inline int& break_seen = handler_state.break_seen;
inline int& crit_autofail = handler_state.crit_autofail;
inline uint16_t& crit_count = handler_state.crit_count;

// Point INT 23h / INT 24h at the shell's handlers (DOS 25h). The second also
// makes an Abort of the shell's own process come back to the shell.
void install_break_handler();
void install_crit_handler();

// The text of a critical-error code ("General Failure" for unknown codes).
const char* crit_error_text(int code);
// Writes s up to its '$' with DOS 09h.
void print_dollar(const char* s);

// The handlers' bodies, given the registers of the interrupt. The critical-
// error handler answers in AL; the Ctrl-C handler answers with the carry flag
// (set: end the running program).
void crit_error_handler(dos::Regs& r);
void break_handler(dos::Regs& r);

// Thrown to abandon the command line being run: the shell's end address
// (INT 22h) raises it after an Abort; the command loop goes on with the next
// line.
struct CommandAborted {};

// While one lives, an Abort of the shell's own process throws CommandAborted
// out of the DOS call that met the error, and the command loop that made the
// catcher abandons its line. Without one (start-up) the call just fails.
struct AbortCatcher {
  AbortCatcher() { ++handler_state.abort_catchers; }
  ~AbortCatcher() { --handler_state.abort_catchers; }
  AbortCatcher(const AbortCatcher&) = delete;
  AbortCatcher& operator=(const AbortCatcher&) = delete;
};
