/*
 * Keeps the stop-on-failure switch and a running error count as session state; the count only
 * grows here, so comparing two readings shows whether errors came between.
 */
#include "shell/errexit.h"

#include "dos/session_state.h"
#include "rtl/process.h"

namespace {
struct ErrexitState {
  bool on = false;
  unsigned errors = 0;  // error messages printed so far
};
ErrexitState errexit_state;
SESSION_STATE(errexit_state);
}  // namespace

void set_errexit(bool on) { errexit_state.on = on; }

void command_failed(int code) {
  if (errexit_state.on && code) rtl::exit(code);
}

void note_error_reported() { ++errexit_state.errors; }
unsigned errors_reported() { return errexit_state.errors; }
