// SHIFT: moves the parameters of the innermost context by one.
#include <strings.h>

#include "batch/batch.h"
#include "shell/builtins.h"

namespace builtin {

int shift(char* args) {
  batch_context* b = current_batch;
  if (!b) return 1;
  if (strcasecmp(args, "down") == 0) {
    if (b->shift_count != 0) --b->shift_count;
  } else {
    ++b->shift_count;
  }
  return 0;
}

}  // namespace builtin
