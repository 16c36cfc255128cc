// The library's assertion: reports the expression, the source module and the
// line on standard error and ends the program abnormally.
#pragma once

namespace rtl {
[[noreturn]] void assert_failed(const char* expr, const char* file, int line);
}

#define RTL_ASSERT(expr) \
  ((expr) ? (void)0 : ::rtl::assert_failed(#expr, __FILE_NAME__, __LINE__))
