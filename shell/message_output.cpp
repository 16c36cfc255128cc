#include "shell/message_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dos/dosapi.h"
#include "dos/dosmem.h"
#include "dos/int86.h"

namespace {

// Standard output through DOS handle 1.
void write_out(const char* s, size_t n) {
  if (n) dos_write(1, s, n);
}

// Reads "NAME=value" strings of the shell's environment block; the program
// path behind them when program is set.
std::string env_lookup(const char* name, bool program) {
  uint16_t env = dos::peekw(dos::shell_psp(), 0x2C);
  if (!env) return {};
  uint16_t limit = dosmem_bytes(env);
  if (limit == 0 || limit == 0xFFFF) limit = 0x8000;
  size_t name_len = std::strlen(name);
  uint16_t off = 0;
  auto read_string = [&](uint16_t at) {
    std::string s;
    for (uint16_t i = at; i < limit; ++i) {
      char c = char(dos::peekb(env, i));
      if (!c) break;
      s.push_back(c);
    }
    return s;
  };
  while (off < limit && dos::peekb(env, off)) {
    std::string s = read_string(off);
    if (!program && s.size() > name_len && s[name_len] == '=' &&
        s.compare(0, name_len, name) == 0)
      return s.substr(name_len + 1);
    off = uint16_t(off + s.size() + 1);
  }
  if (!program || off + 3u >= limit || dos::peekw(env, uint16_t(off + 1)) == 0) return {};
  return read_string(uint16_t(off + 3));
}

}  // namespace

const char* first_invalid_conversion(const char* fmt) {
  for (const char* p = std::strchr(fmt, '%'); p; p = std::strchr(p, '%')) {
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0", *q)) ++q;
    if (*q == '*') ++q;
    else while (*q >= '0' && *q <= '9') ++q;
    if (*q == '.') {
      ++q;
      if (*q == '*') ++q;
      else while (*q >= '0' && *q <= '9') ++q;
    }
    if (*q && std::strchr("hlLFN", *q)) ++q;
    if (!*q || !std::strchr("diouxXcsp%", *q)) return p;
    p = q + 1;
  }
  return nullptr;
}

void msg_vprint(const char* fmt, va_list ap) {
  const char* literal = first_invalid_conversion(fmt);
  std::string head(fmt, literal ? size_t(literal - fmt) : std::strlen(fmt));
  char buf[4096];
  int n = std::vsnprintf(buf, sizeof buf, head.c_str(), ap);
  if (n > 0) write_out(buf, std::min(size_t(n), sizeof buf - 1));
  if (literal) write_out(literal, std::strlen(literal));
}

void msg_write_literal(const char* text) { write_out(text, std::strlen(text)); }

void msg_trace(const char* fmt, ...) {}
void msg_trace_error(const char* what) {}
void msg_heap_check() {}

std::string msg_shell_file() {
  std::string comspec = env_lookup("COMSPEC", false);
  return comspec.empty() ? env_lookup("", true) : comspec;
}

std::string msg_path_beside_shell(const char* name) {
  std::string shell = msg_shell_file();
  size_t cut = shell.find_last_of("\\/:");
  return cut == std::string::npos ? std::string(name) : shell.substr(0, cut + 1) + name;
}
