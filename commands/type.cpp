// TYPE: shows text files; a Ctrl-Z ends a file, as text mode reads it.
#include <memory>

#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"

namespace {

// A line read of at most n bytes, its LF kept; its length, 0 at the end.
// Counted rather than terminated, so that a NUL byte does not cut the line.
size_t read_piece(rtl::Stream* f, char* buf, size_t n) {
  size_t len = 0;
  int c;
  while (len < n && (c = rtl::fgetc(f)) >= 0) {
    buf[len++] = char(c);
    if (c == '\n') break;
  }
  return len;
}

// Shows the file; false when a break stopped it.
bool type_file(rtl::Stream* f) {
  char piece[255];
  while (size_t n = read_piece(f, piece, sizeof piece)) {
    if (poll_break(BRK_CHECK)) return false;
    rtl::fwrite(piece, 1, n, rtl::std_out);
  }
  return true;
}

}  // namespace

namespace builtin {

int type(char* args) {
  int argc = 0, optcnt = 0;
  ArgList words(parse_command_args(args, nullptr, 0, &argc, &optcnt));
  if (!words) return ST_FAILED;
  int result = ST_OK;
  if (argc == 0) {
    show_message(M14_PARAM_MISSING);
    result = ST_FAILED;
  }
  for (int i = 0; i < argc && !result; ++i) {
    // Dropped, not left open, when an Abort unwinds the listing.
    std::unique_ptr<rtl::Stream, decltype(&rtl::fabandon)> f(fopen_dev_name(words[i], "rt"),
                                                             rtl::fabandon);
    if (!f) {
      show_message(M13_FILE_NOT_FOUND_NAME, words[i]);
      result = ST_FAILED;
      break;
    }
    if (!type_file(f.get())) result = ST_BREAK;
    rtl::fclose(f.release());
    if (!result && poll_break(BRK_CHECK)) result = ST_BREAK;
  }
  return result;
}

}  // namespace builtin
