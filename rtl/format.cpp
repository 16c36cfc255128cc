/*
 * Builds printf-style text into a std::string. vformat copies the plain text up to each `%`, lets
 * parse_spec fill a Spec from what follows, and hands that to convert, which takes the argument
 * and lays it out through put_number or put_field. parse_spec and convert advance the same
 * argument list by reference, so arguments are taken in strict text order.
 */
#include "rtl/format.h"

#include <cstdint>
#include <cstring>

namespace rtl {

namespace {

struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = 0;
  // No precision given; a negative one from `*` acts the same in every test below.
  int precision = -1;
  bool is_long = false;
  char conv = 0;
};

// Parses the conversion after a `%`; returns the position behind it, or null
// when the text there is no valid conversion.
const char* parse_spec(const char* p, Spec& s, va_list& ap) {
  for (;; ++p) {
    if (*p == '-') s.left = true;
    else if (*p == '0') s.zero = true;
    else if (*p == '+') s.plus = true;
    else if (*p == ' ') s.space = true;
    else if (*p == '#') s.alt = true;
    else break;
  }
  if (*p == '*') {
    s.width = va_arg(ap, int);
    // A negative `*` width means left-justify: -8 becomes width 8 with the `-` flag.
    if (s.width < 0) { s.left = true; s.width = -s.width; }
    ++p;
  } else {
    while (*p >= '0' && *p <= '9') s.width = s.width * 10 + (*p++ - '0');
  }
  if (*p == '.') {
    ++p;
    s.precision = 0;
    if (*p == '*') {
      s.precision = va_arg(ap, int);
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') s.precision = s.precision * 10 + (*p++ - '0');
    }
  }
  if (*p == 'l') { s.is_long = true; ++p; }
  else if (*p == 'h' || *p == 'N' || *p == 'F') ++p;
  // The end is tested first, because strchr also finds the terminating NUL. A second `l` is not in
  // the set, so `%lld` is no valid conversion.
  if (!*p || !std::strchr("diouxXcsp%", *p)) return nullptr;
  s.conv = *p;
  return p + 1;
}

void pad(std::string& out, char c, int n) {
  if (n > 0) out.append(size_t(n), c);
}

void put_field(std::string& out, const Spec& s, const char* text, size_t len) {
  int fill = s.width - int(len);
  if (!s.left) pad(out, ' ', fill);
  out.append(text, len);
  if (s.left) pad(out, ' ', fill);
}

void put_number(std::string& out, const Spec& s, uint32_t mag, bool neg) {
  // Octal needs the most room: 11 digits for 32 bits.
  char digits[40];
  int n = 0;
  unsigned base = s.conv == 'o' ? 8 : (s.conv == 'x' || s.conv == 'X' || s.conv == 'p') ? 16 : 10;
  const char* set = s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[mag % base];
    mag /= base;
  } while (mag);
  // An explicit zero precision prints the value 0 as no digits at all.
  if (s.precision == 0 && n == 1 && digits[0] == '0') n = 0;
  std::string prefix;
  if (neg) prefix = "-";
  else if (s.plus && (s.conv == 'd' || s.conv == 'i')) prefix = "+";
  else if (s.space && (s.conv == 'd' || s.conv == 'i')) prefix = " ";
  if (s.alt && base == 16 && n) prefix += s.conv == 'X' ? "0X" : "0x";
  if (s.alt && base == 8) prefix += "0";
  int zeros = s.precision > n ? s.precision - n : 0;
  int len = int(prefix.size()) + zeros + n;
  // Zero padding goes between sign and digits: -42 under `%05d` has length 3, so two zeros make
  // -0042. A `-` flag or a precision turns it off.
  if (s.zero && !s.left && s.precision < 0 && s.width > len) {
    zeros += s.width - len;
    len = s.width;
  }
  if (!s.left) pad(out, ' ', s.width - len);
  out += prefix;
  pad(out, '0', zeros);
  while (n) out += digits[--n];
  if (s.left) pad(out, ' ', s.width - len);
}

void convert(std::string& out, const Spec& s, va_list& ap) {
  switch (s.conv) {
    case '%':
      out += '%';
      return;
    case 'c': {
      char c = char(va_arg(ap, int));
      put_field(out, s, &c, 1);
      return;
    }
    case 's': {
      const char* str = va_arg(ap, const char*);
      if (!str) str = "(null)";
      size_t len = std::strlen(str);
      if (s.precision >= 0 && size_t(s.precision) < len) len = size_t(s.precision);
      put_field(out, s, str, len);
      return;
    }
    case 'd':
    case 'i': {
      int32_t v = s.is_long ? int32_t(va_arg(ap, long)) : int16_t(va_arg(ap, int));
      bool neg = v < 0;
      // Negating as unsigned also holds for the lowest value, whose magnitude does not fit
      // int32_t.
      put_number(out, s, neg ? uint32_t(0) - uint32_t(v) : uint32_t(v), neg);
      return;
    }
    case 'p':
      put_number(out, s, uint32_t(uintptr_t(va_arg(ap, void*))), false);
      return;
    default: {
      uint32_t v = s.is_long ? uint32_t(va_arg(ap, unsigned long)) : uint16_t(va_arg(ap, unsigned));
      put_number(out, s, v, false);
      return;
    }
  }
}

}  // namespace

void vformat(std::string& out, const char* fmt, va_list ap) {
  va_list args;
  // The caller's list stays where it was. Where va_list is an array type, only this local can bind
  // to the helpers' reference parameters.
  va_copy(args, ap);
  const char* p = fmt;
  while (*p) {
    const char* pct = std::strchr(p, '%');
    if (!pct) {
      out += p;
      break;
    }
    out.append(p, size_t(pct - p));
    Spec s;
    const char* next = parse_spec(pct + 1, s, args);
    if (!next) {
      out += pct;
      break;
    }
    convert(out, s, args);
    p = next;
  }
  va_end(args);
}

}  // namespace rtl
