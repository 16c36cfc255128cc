// CALL: runs a command line in a context of its own, so that a batch file it
// starts returns to the caller when it ends.
#include <cstring>

#include "batch/batch.h"
#include "shell/builtins.h"
#include "shell/shell.h"
#include "shell/status.h"

namespace builtin {

int call(char* args) {
  batch_context* pushed = batch_context_new();
  if (!pushed) return ST_FAILED;

  // The line may be rewritten in place by alias expansion.
  char line[256];
  std::strncpy(line, args, sizeof line - 1);
  line[sizeof line - 1] = 0;
  parsecommandline(line);

  // Nothing took the context over: drop it quietly. Under a FOR loop that
  // the command pushed it stays until the loop has ended (the reader drops
  // it then), so a batch file started by the loop still returns here.
  batch_context* b = current_batch;
  if (b == pushed && !b->stream && !b->file_name && !b->for_letter) batch_context_drop();
  return ST_OK;
}

}  // namespace builtin
