/*
 * Ends the program by throwing ProgramExit and reports the state of the heap. exit first runs the
 * functions kept in ex and flushes the streams; abort_program only flushes.
 */
#include "rtl/process.h"

#include <malloc.h>

#include "dos/session_state.h"
#include "rtl/assert.h"
#include "rtl/stdio.h"

namespace rtl {

namespace {

// The exit functions of the running program; each shell has its own.
struct RuntimeState {
  static constexpr int kMax = 32;
  void (*fns[kMax])() = {};
  int count = 0;
};
RuntimeState ex;
SESSION_STATE(ex);

}  // namespace

int atexit(void (*fn)()) {
  if (ex.count == RuntimeState::kMax) return -1;
  ex.fns[ex.count++] = fn;
  return 0;
}

// The count drops before each call, so a function that itself calls exit is not run twice, and one
// registered meanwhile runs next.
void run_exit_functions() {
  while (ex.count > 0) ex.fns[--ex.count]();
  flushall();
}

void exit(int code) {
  run_exit_functions();
  throw ProgramExit{code};
}

void abort_program() {
  flushall();
  // Forgotten, so a later run_exit_functions finds nothing to call.
  ex.count = 0;
  throw ProgramExit{kAbortExitCode};
}

void assert_failed(const char* expr, const char* file, int line) {
  fprintf(std_err, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
  abort_program();
}

int heapcheck() { return HEAP_OK; }

unsigned heap_free_near() {
  struct mallinfo2 mi = mallinfo2();
  return mi.fordblks > 0xFFFF ? 0xFFFF : unsigned(mi.fordblks);
}

unsigned long heap_free_far() {
  struct mallinfo2 mi = mallinfo2();
  return (unsigned long)mi.fordblks;
}

}  // namespace rtl
