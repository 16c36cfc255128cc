/*
 * Expands names to full paths and chooses the error to report: only after path_expand has failed
 * is the drive checked, and any other cause counts as lack of memory.
 */
#include "commands/paths.h"

#include "dos/filelib.h"
#include "shell/messages.h"

int names_missing_drive(const char* name) {
  if (!name[0] || name[1] != ':') return 0;
  // Clearing bit 20h folds the case: "c" (63h) becomes "C" (43h).
  char letter = char(name[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return 1;  // "1:" names no drive either
  char root[4] = {letter, ':', '\\', 0};
  return !file_attr(root);
}

char* expand_reporting(const char* name) {
  char* full = path_expand(name);
  if (!full) {
    if (names_missing_drive(name)) err_invalid_drive();
    else err_out_of_memory();
  }
  return full;
}
