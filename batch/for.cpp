// FOR: checks the loop's syntax and pushes a FOR context; the batch reader
// then produces one command per item.
#include <cstdlib>
#include <cstring>

#include "batch/batch.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"

namespace {

bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

namespace builtin {

int for_(char* args) {
  char* p = args;
  if (p[0] != '%' || !is_ascii_letter(uint8_t(p[1])) || !is_blank(uint8_t(p[2]))) {
    show_message(M36_BAD_VARIABLE);
    return ST_FAILED;
  }
  char letter = p[1];
  p = skip_blanks(p + 2);
  if (!match_word(&p, "in", 2)) {
    show_message(M37_FOR_NO_IN);
    return ST_FAILED;
  }
  // The set ends at the first ')', so no item can contain one: "(a b) do echo x)" gives the set "a
  // b" and leaves the last ')' to the command.
  char* close = *p == '(' ? std::strchr(p + 1, ')') : nullptr;
  if (!close) {
    show_message(M38_FOR_NO_PARENTHESES);
    return ST_FAILED;
  }
  char* set = p + 1;
  p = skip_blanks(close + 1);
  if (!match_word(&p, "do", 2)) {
    show_message(M39_FOR_NO_DO);
    return ST_FAILED;
  }
  if (!*p) {
    show_message(M40_FOR_NO_COMMAND);
    return ST_FAILED;
  }
  *close = 0;

  // Pushed only after the syntax checks, so a malformed line leaves the stack unchanged; each
  // later failure has to end this context again.
  batch_context* b = batch_context_new();
  if (!b) return ST_FAILED;
  // The context frees this string when it ends, so it needs its own copy rather than a pointer
  // into args.
  b->for_command = strdup(p);
  if (!b->for_command) {
    err_out_of_memory();
    exit_batch();
    return ST_FAILED;
  }
  if (!batch_set_args(set)) {
    exit_batch();
    return ST_FAILED;
  }
  b->for_letter = letter;
  b->shift_count = 1;
  return ST_OK;
}

}  // namespace builtin
