// CALL: runs a command line in a context of its own, so that a batch file it
// starts returns to the caller when it ends.
#include <cstdlib>
#include <cstring>

#include "batch/batch.h"
#include "shell/builtins.h"
#include "shell/shell.h"

namespace {

// The context that CALL pushed, if it is still on the stack and no batch
// file took it over; its upper neighbour (or null when it is innermost) goes
// to *above.
bool find_unused(batch_context* pushed, batch_context** above) {
  *above = nullptr;
  for (batch_context* b = current_batch; b; *above = b, b = b->outer)
    if (b == pushed) return !b->stream && !b->file_name && !b->for_letter;
  return false;
}

}  // namespace

namespace builtin {

int call(char* args) {
  batch_context* pushed = batch_context_new();
  if (!pushed) return 1;

  // The line may be rewritten in place by alias expansion.
  char line[256];
  std::strncpy(line, args, sizeof line - 1);
  line[sizeof line - 1] = 0;
  parsecommandline(line);

  // Nothing took the context over: drop it quietly. A FOR loop pushed above
  // it is relinked to the caller's context, so it runs to its end and then
  // returns there.
  batch_context* above;
  if (find_unused(pushed, &above)) {
    if (above) above->outer = pushed->outer;
    else current_batch = pushed->outer;
    batch_context_clear(pushed);
    std::free(pushed);
  }
  return 0;
}

}  // namespace builtin
