// SHIFT: moves the parameters of the innermost context by one.
#include <strings.h>

#include "batch/batch.h"
#include "shell/builtins.h"
#include "shell/status.h"

namespace builtin {

int shift(char* args) {
  batch_context* b = current_batch;
  if (!b) return ST_FAILED;
  if (strcasecmp(args, "down") == 0) {
    if (b->shift_count != 0) --b->shift_count;
  } else {
    ++b->shift_count;
  }
  return ST_OK;
}

}  // namespace builtin
