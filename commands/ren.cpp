// REN and RENAME: renames one file (no wildcards, same drive).
#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"

namespace builtin {

int ren(char* args) {
  int argc = 0, optcnt = 0;
  // The list is released on every return path. A null list ends the command at once, before argc
  // is looked at.
  ArgList words(parse_command_args(args, nullptr, 0, &argc, &optcnt));
  if (!words) return ST_FAILED;
  int result = ST_FAILED;
  if (argc < 2) {
    show_message(M14_PARAM_MISSING);
  } else if (argc > 2) {
    show_message(M8_TOO_MANY_PARAMS, args);
  } else if (dos_rename(words[0], words[1]) != 0) {
    // result is still ST_FAILED here; only a zero return from dos_rename changes it.
    rtl::report_error("rename", dos_error());
  } else {
    result = ST_OK;
  }
  return result;
}

}  // namespace builtin
