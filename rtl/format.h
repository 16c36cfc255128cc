// The formatter behind the printf family, with the integer widths of a 16-bit
// C library: %d, %i, %u, %x, %X, %o take an int and print it as 16 bits, the
// `l` forms take a long and print it as 32 bits.
#pragma once
#include <cstdarg>
#include <string>

namespace rtl {

// Appends the formatted text to out. At a `%` that starts no valid conversion
// that `%` and everything after it are copied literally.
void vformat(std::string& out, const char* fmt, va_list ap);

}  // namespace rtl
