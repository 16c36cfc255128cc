// What the message loader needs from the rest of the shell: printing, traces,
// the shell's own file name and the heap check.
#pragma once
#include <cstdarg>
#include <string>

// Prints fmt with the arguments to standard output. At a `%` that starts no
// valid conversion, that `%` and everything after it are written as they stand.
void msg_vprint(const char* fmt, va_list ap);
void msg_write_literal(const char* text);

// Debug traces, printed only while debug output is on.
void msg_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The run-time library's error report of the last DOS error (trace mode only).
void msg_trace_error(const char* what);

void msg_heap_check();
// The shell's file (COMSPEC, else the path start-up found); empty when unknown.
std::string msg_shell_file();
// name in the directory of the shell's file.
std::string msg_path_beside_shell(const char* name);
