// DEL and ERASE: deletes the files that match each name, asking first when
// a whole directory would go, or for every file with /P.
#include <cstdlib>
#include <cstring>

#include "commands/paths.h"
#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "dos/session_state.h"
#include "rtl/io.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/shell.h"

namespace {

constexpr size_t kNameLimit = 80;          // fully qualified names stay below this
constexpr uint16_t kFindFiles = ATTR_ARCHIVE;  // normal and read-only files only

struct DelState {
  int del_prompt = 0;
  unsigned removed = 0;
};
DelState del_state;
SESSION_STATE(del_state);

int del_option(char* optstr, int letter, int sign, char* value, int) {
  if (letter == 'P') return optval_bool(optstr, sign, value, &del_state.del_prompt);
  err_invalid_switch(optstr);
  return ST_FAILED;
}

// A name part that takes every file: "*", "*.*", "*X.*" and the like (but
// not "*.TXT").
bool names_all_files(const char* name) {
  if (name[0] != '*') return false;
  const char* dot = strchr(name, '.');
  return !dot || dot[1] == '*';
}

enum Next { GO_ON, STOP };

// Deletes the files matching pattern; the buffer then holds, in place of the
// name part, each file's name in turn.
Next delete_matches(char* pattern, char* name_part) {
  DosFind f;
  if (dos_findfirst(pattern, kFindFiles, &f) != 0) {
    show_message(M13_FILE_NOT_FOUND_NAME, pattern);
    return GO_ON;
  }
  do {
    strcpy(name_part, f.name);
    if (del_state.del_prompt) {
      rtl::printf("%s, Delete(Y/N)?", pattern);
      int key = ask_key("YN\n\r");
      if (key == 3) return STOP;
      if (key != 'Y') continue;
    } else if (poll_break(BRK_CHECK)) {
      return STOP;
    }
    if (rtl::unlink(pattern) != 0) rtl::perror(pattern);
    else ++del_state.removed;
  } while (dos_findnext(&f) == 0);
  return GO_ON;
}

Next delete_word(const char* word) {
  HeapString full = heap_string(expand_reporting(word));
  if (!full) return STOP;
  size_t n = strlen(full.get());
  if (n >= kNameLimit) {
    show_message(M27_FILENAME_TOO_LONG, full.get());
    return STOP;
  }
  char pattern[kNameLimit + 4 + 13];
  memcpy(pattern, full.get(), n + 1);
  full.reset();
  if (pattern[n - 1] != '\\' && (file_attr(pattern) & FA_DIRECTORY)) pattern[n++] = '\\';
  if (pattern[n - 1] == '\\') strcpy(pattern + n, "*.*");
  char* name_part = strrchr(pattern, '\\') + 1;
  if (!del_state.del_prompt && names_all_files(name_part)) {
    show_message(M81_DELETE_ALL_QUESTION);
    if (ask_key("YN\n\r") != 'Y') return STOP;
  }
  return delete_matches(pattern, name_part);
}

}  // namespace

namespace builtin {

int del(char* args) {
  del_state = {};
  int argc = 0, optcnt = 0;
  ArgList words(parse_command_args(args, del_option, 0, &argc, &optcnt));
  if (!words) return ST_FAILED;
  if (argc == 0) show_message(M14_PARAM_MISSING);
  for (int i = 0; i < argc && delete_word(words[i]) == GO_ON; ++i) {
  }
  if (echo_flag) {
    print_count(del_state.removed, "no file", "one file", "%u files");
    rtl::printf(" removed.\n");
  }
  return ST_OK;
}

}  // namespace builtin
