// Console questions and the break check: the one place where the shell acts
// on a Ctrl-C or Ctrl-Break, at the safe points where its callers ask.
#include <cstring>

#include "batch/batch.h"
#include "dos/console.h"
#include "dos/input_end.h"
#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/misc.h"

int cancel_all_batches = 0;
SESSION_STATE(cancel_all_batches);

int read_key() {
  int c = kbd_read();
  if (c == 0) return kbd_read() << 8;
  if (c == 3) break_seen = 1;
  return c;
}

int read_key_echo() {
  int key = read_key();
  int shown = key >= 0x20 && key <= 0x7E ? key : ' ';
  rtl::printf("%c\b", shown);
  rtl::fflush(rtl::std_out);
  return key;
}

int ask_key(const char* legal) {
  rtl::fflush(rtl::std_out);
  int answer;
  for (;;) {
    // With the input gone for good no answer can come: as if Ctrl-Break.
    if (std_input_ended()) {
      answer = 3;
      break;
    }
    int key = read_key_echo();
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key > 0 && key < 256 && strchr(legal, key)) {
      answer = key;
      break;
    }
    if (poll_break(BRK_CHECK)) {
      answer = 3;
      break;
    }
    sound_beep();
  }
  rtl::printf("\n");
  return answer;
}

namespace {

int cancel_question() {
  // A FOR loop runs inside the batch file that the question names.
  const char* name = "";
  for (batch_context* b = current_batch; b; b = b->outer) {
    if (b->file_name) {
      name = b->file_name;
      break;
    }
  }
  int key;
  do {
    con_write("\r\nCtrl-Break pressed.\r\nCancel batch file '%s'? (Yes/No/All) ", name);
    key = std_input_ended() ? 3 : read_key();
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  } while (key != 'Y' && key != 'N' && key != 'A' && key != 3);
  con_write("\r\n");
  break_seen = 0;
  if (key == 'N') return 0;
  cancel_all_batches = key != 'Y';
  return 1;
}

}  // namespace

int poll_break(int mode) {
  if (mode == BRK_CHECK) mode = current_batch ? BRK_ASK : BRK_TEST;
  switch (mode) {
    case BRK_ASK:
      if (cancel_all_batches) return 1;
      if (!break_seen) return 0;
      return cancel_question();
    case BRK_RESET:
      cancel_all_batches = 0;
      return 0;
    case BRK_TEST:
      if (cancel_all_batches) return 1;
      if (!break_seen) return 0;
      break_seen = 0;
      return 1;
  }
  return 0;
}

void sound_beep() {
  speaker_on(900);
  delay_ms(400);
  speaker_off();
  delay_ms(100);
}

void install_break_handlers() {
  install_break_handler();
  install_crit_handler();
}
