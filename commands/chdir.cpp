// CD, MD and RD: change to, make and remove a directory.
#include <cstdlib>
#include <cstring>

#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"

namespace {

// A trailing backslash goes, except where it names a root (\ or C:\).
void cut_trailing_backslash(char* name) {
  size_t n = strlen(name);
  // The length test comes first, so a lone "\" stays whole and name[n - 2] lies inside the string.
  // "C:\SUB\" becomes "C:\SUB", while the colon keeps "C:\" intact.
  if (n > 1 && name[n - 1] == '\\' && name[n - 2] != ':') name[n - 1] = 0;
}

int show_current_directory() {
  HeapString cwd = heap_string(drive_cwd(0));
  if (!cwd) {
    err_out_of_memory();
    return ST_FAILED;
  }
  rtl::printf("%s\n", cwd.get());
  return ST_OK;
}

// op returns zero on success; after any other result dos_error() supplies the reason, and display
// labels both the echoed name and the error.
int run_dir_command(char* args, int (*op)(const char*), const char* display) {
  int argc = 0, optcnt = 0;
  ArgList words(parse_command_args(args, nullptr, 0, &argc, &optcnt));
  if (!words) return ST_FAILED;
  int result = ST_FAILED;
  // Only CD works without a name. MD and RD with none, or any of the three with several, get the
  // M14 message.
  if (argc == 0 && op == dos_chdir) {
    result = show_current_directory();
  } else if (argc != 1) {
    show_message(M14_PARAM_MISSING);
  } else {
    cut_trailing_backslash(words[0]);
    rtl::printf("%s: '%s'\n", display, words[0]);
    if (op(words[0]) != 0) rtl::report_error(display, dos_error());
    else result = ST_OK;
  }
  return result;
}

}  // namespace

namespace builtin {

int cd(char* args) { return run_dir_command(args, dos_chdir, "CHDIR"); }
int md(char* args) { return run_dir_command(args, dos_mkdir, "MKDIR"); }
int rd(char* args) { return run_dir_command(args, dos_rmdir, "RMDIR"); }

}  // namespace builtin
