/*
 * Runs a nested shell on fresh module state.
 */
#include "shell/session.h"

#include "dos/session_state.h"
#include "shell/shell.h"

int run_secondary_shell() {
  // Lives until shell_main's result is taken, then restores the caller's state.
  SessionSwap swap;
  return shell_main();
}
