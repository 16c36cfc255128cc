// The command prompt (first version with the common codes; the owner of the
// line editor completes it).
#include "input/prompt.h"

#include "commands/internal.h"
#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "commands/environ.h"

void show_prompt() {
  check_heap();
  char name[] = "PROMPT";
  const char* text = env_get(name);
  if (!text || !*text) text = "$P$G";
  for (const char* p = text; *p; ++p) {
    if (*p != '$') {
      rtl::fputc(*p, rtl::std_out);
      continue;
    }
    if (!*++p) break;
    char code = *p >= 'A' && *p <= 'Z' ? char(*p + ('a' - 'A')) : *p;
    switch (code) {
      case '$': rtl::fputc('$', rtl::std_out); break;
      case 'g': rtl::fputc('>', rtl::std_out); break;
      case 'l': rtl::fputc('<', rtl::std_out); break;
      case 'b': rtl::fputc('|', rtl::std_out); break;
      case 'q': rtl::fputc('=', rtl::std_out); break;
      case 'n': rtl::fputc('A' + dos_get_drive(), rtl::std_out); break;
      case '_': rtl::fputc('\n', rtl::std_out); break;
      case 'p': {
        char cwd[80] = "";
        int drive = dos_get_drive();
        dos_getcwd(0, cwd, sizeof cwd);
        rtl::printf("%c:\\%s", 'A' + drive, cwd);
        break;
      }
      default: break;
    }
  }
}
