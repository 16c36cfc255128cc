/*
 * Expands the PROMPT text from the environment and writes it to standard output. show_prompt
 * copies plain characters and passes the one after a '$' to put_code, which appends its expansion
 * to a PromptOut. That buffer empties itself only when full, so the flush at the end of
 * show_prompt has to send the rest. builtin::prompt sets the variable that show_prompt reads.
 */
#include "input/prompt.h"

#include <cstring>

#include "commands/environ.h"
#include "commands/internal.h"
#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"

namespace {

constexpr char kDefaultPrompt[] = "$P$G";

// The prompt goes out in pieces of this buffer, not a DOS call per character.
struct PromptOut {
  char text[256];
  size_t len = 0;
  void flush() {
    if (len) rtl::fwrite(text, 1, len, rtl::std_out);
    len = 0;
  }
  void put(const char* s) {
    for (; *s; ++s) put(*s);
  }
  void put(char c) {
    // Emptied before the write, so len is a valid index below 256.
    if (len == sizeof text) flush();
    text[len++] = c;
  }
};

void put_date(PromptOut& out) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  DosDate d = dos_get_date();
  char s[32];
  rtl::snprintf(s, sizeof s, "%s %02d-%02d-%04d", days[d.weekday % 7], d.month, d.day, d.year);
  out.put(s);
}

void put_time(PromptOut& out) {
  DosClock t = dos_get_time();
  char s[32];
  // Only the hour is padded with a blank, as in " 9:05:07.03".
  rtl::snprintf(s, sizeof s, "%2d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
  out.put(s);
}

void put_path(PromptOut& out) {
  char cwd[80] = "";
  // Drive and root go out before the directory is asked for, so a failed call still leaves a
  // prompt such as "C:\".
  out.put(char('A' + dos_get_drive()));
  out.put(":\\");
  if (dos_getcwd(0, cwd, sizeof cwd) != 0) return;
  const char* p = cwd;
  while (*p == '\\') ++p;
  out.put(p);
}

void put_code(PromptOut& out, char code) {
  switch (code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code) {
    case '$': out.put('$'); break;
    case 'B': out.put('|'); break;
    case 'D': put_date(out); break;
    case 'E': out.put('\x1B'); break;
    case 'G': out.put('>'); break;
    case 'H': out.put('\b'); break;
    case 'L': out.put('<'); break;
    case 'N': out.put(char('A' + dos_get_drive())); break;
    case 'P': put_path(out); break;
    case 'Q': out.put('='); break;
    case 'T': put_time(out); break;
    case 'V': out.put("Tessera"); break;
    case '_': out.put('\n'); break;
    default: break;  // an unknown code writes nothing
  }
}

}  // namespace

void show_prompt() {
  check_heap();
  char name[] = "PROMPT";
  const char* text = env_get(name);
  if (!text || !*text) text = kDefaultPrompt;
  PromptOut out;
  for (const char* p = text; *p; ++p) {
    if (*p != '$') {
      out.put(*p);
    } else if (p[1]) {
      // The increment consumes the code, so "$$" writes one '$'; a '$' at the very end has no code
      // and writes nothing.
      put_code(out, *++p);
    }
  }
  out.flush();
}

int builtin::prompt(char* args) {
  if (*args == '=') args = skip_blanks(args + 1);
  return env_set("PROMPT", args);
}
