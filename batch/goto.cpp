// GOTO: sets the label that the batch reader searches for from the top of
// the file.
#include <cstdlib>
#include <cstring>

#include "batch/batch.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"

namespace builtin {

int goto_(char* args) {
  // A GOTO run as a loop's command abandons the loop.
  while (current_batch && current_batch->for_letter) exit_batch();
  if (!current_batch) return ST_FAILED;

  char* label = args;
  if (*label == ':') label = skip_separators(label + 1);
  if (!*label) {
    show_message(M45_GOTO_NO_LABEL);
    exit_batch();
    return ST_FAILED;
  }
  *word_end(label) = 0;
  char* copy = strdup(label);
  if (!copy) {
    err_out_of_memory();
    return ST_FAILED;
  }
  std::free(current_batch->goto_label);
  current_batch->goto_label = copy;
  current_batch->from_start = 1;
  return ST_OK;
}

}  // namespace builtin
