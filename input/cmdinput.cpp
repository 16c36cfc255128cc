// A plain line reader (first version; the owner of the line editor replaces
// it with the full editor): echo, Backspace and Enter.
#include "input/cmdinput.h"

#include <cstring>

#include "dos/console.h"
#include "dos/hostlink.h"
#include "input/prompt.h"
#include "rtl/stdio.h"
#include "shell/shell.h"

void edit_line(char* buf, int size) {
  if (echo_flag) show_prompt();
  memset(buf, 0, size_t(size));
  int len = 0;
  for (;;) {
    if (host_input_ended()) {
      memset(buf, 0, size_t(size));
      rtl::set_eof(rtl::std_in);
      return;
    }
    int c = kbd_read();
    if (c == 0) {
      kbd_read();  // extended keys do nothing here
    } else if (c == '\r' || c == '\n') {
      rtl::printf("\n");
      return;
    } else if (c == 8) {
      if (len > 0) {
        buf[--len] = 0;
        rtl::fputs("\b \b", rtl::std_out);
      }
    } else if (c >= 0x20 && len < size - 2) {
      buf[len++] = char(c);
      rtl::fputc(c, rtl::std_out);
    }
  }
}
