/*
 * Prints the shell's messages and debug traces through the run-time library and works out where
 * the shell's own file lies. Traces appear only while dbg_output is set. The path lookup reads the
 * environment block of the shell's PSP directly from DOS memory: COMSPEC comes first, then the
 * program path stored behind the strings, and a sibling file's name is built on the result.
 */
#include "shell/message_output.h"

#include <cstring>

#include "dos/dosapi.h"
#include "dos/dosmem.h"
#include "dos/int86.h"
#include "rtl/stdio.h"
#include "shell/shell.h"

namespace {

// Reads "NAME=value" strings of the shell's environment block; the program
// path behind them when program is set.
std::string env_lookup(const char* name, bool program) {
  // The word at offset 2Ch of a PSP is the environment's segment; 0 means there is none.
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
  // For "A=B" alone, off stops at 4 on the empty string that ends the list; the string count is at
  // 5 and the path at 7.
  if (!program || off + 3u >= limit || dos::peekw(env, uint16_t(off + 1)) == 0) return {};
  return read_string(uint16_t(off + 3));
}

}  // namespace

void msg_vprint(const char* fmt, va_list ap) { rtl::vprintf(fmt, ap); }

void msg_write_literal(const char* text) { rtl::fputs(text, rtl::std_out); }

void msg_trace(const char* fmt, ...) {
  if (!dbg_output) return;
  va_list ap;
  va_start(ap, fmt);
  rtl::vprintf(fmt, ap);
  va_end(ap);
}

void msg_trace_error(const char* what) {
  if (dbg_output) rtl::perror(what);
}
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
