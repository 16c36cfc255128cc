// TYPE: shows text files; a Ctrl-Z ends a file, as text mode reads it.
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"

namespace {

// 0 when the file was shown whole, 1 when a break stopped it.
int type_file(rtl::Stream* f) {
  char piece[256];
  while (rtl::fgets(piece, sizeof piece, f)) {
    if (poll_break(BRK_CHECK)) return 1;
    rtl::fputs(piece, rtl::std_out);
  }
  return 0;
}

}  // namespace

namespace builtin {

int type(char* args) {
  int argc = 0, optcnt = 0;
  char** words = parse_command_args(args, nullptr, 0, &argc, &optcnt);
  if (!words) return 1;
  int result = 0;
  if (argc == 0) {
    show_message(14);
    result = 1;
  }
  for (int i = 0; i < argc && !result; ++i) {
    rtl::Stream* f = fopen_dev_name(words[i], "rt");
    if (!f) {
      show_message(13, words[i]);
      result = 1;
      break;
    }
    result = type_file(f);
    rtl::fclose(f);
    if (!result && poll_break(BRK_CHECK)) result = 1;
  }
  free_args(words);
  return result;
}

}  // namespace builtin
