// Program termination of the run-time library: exit functions, normal and
// abnormal ends. The shell is a native program, so an end unwinds to its
// entry point as a ProgramExit, which turns it into the process's exit code.
#pragma once

namespace rtl {

struct ProgramExit {
  int code;
};

// Registers a function that exit() runs, the last registered first.
int atexit(void (*fn)());
// Runs the exit functions, flushes the streams and ends the program.
[[noreturn]] void exit(int code);
// Ends at once with kAbortExitCode; no exit function runs.
constexpr int kAbortExitCode = 3;
[[noreturn]] void abort_program();
// Runs the registered exit functions once (the normal end of the entry point).
void run_exit_functions();

// The heap as the library sees it.
enum HeapStatus { HEAP_EMPTY = 1, HEAP_OK = 2, HEAP_CORRUPT = -1 };
int heapcheck();
// Free bytes in the near heap (at most 65535) and in the memory above it.
unsigned heap_free_near();
unsigned long heap_free_far();

}  // namespace rtl
