// The small built-in commands: ECHO, PAUSE, BEEP, CLS, BREAK, VERIFY,
// QXDEBUG, REM, EXIT, DOSKEY and ?, and the heap check.
#include "commands/internal.h"

#include <cstdlib>
#include <strings.h>

#include "dos/console.h"
#include "dos/dosapi.h"
#include "dos/session_state.h"
#include "messages/version.h"
#include "rtl/process.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/shell.h"

namespace {

const char* on_off_text(int on) { return on ? "on" : "off"; }

// Shows a switch with message msg, or sets it from "on"/"off".
void on_off_command(const char* args, unsigned msg, int current, void (*set)(int)) {
  if (!*args) {
    show_message(msg, on_off_text(current));
    return;
  }
  // The whole text has to match, ignoring case. Anything else, such as "onn", gives -1, and the
  // setting stays as it was.
  int on = on_off_word(args);
  if (on < 0) show_message(M35_ON_OR_OFF);
  else set(on);
}

// Free-memory figures from the previous check_heap call. While seen is false there is nothing to
// compare with, so the first check prints no change line.
struct HeapWatch {
  bool seen = false;
  unsigned near_free = 0;
  unsigned long far_free = 0;
};
HeapWatch heap_watch;
SESSION_STATE(heap_watch);

}  // namespace

int on_off_word(const char* s) {
  if (strcasecmp(s, "on") == 0) return 1;
  if (strcasecmp(s, "off") == 0) return 0;
  return -1;
}

void show_version_banner() { rtl::printf("\n%s %s\n", SHELL_NAME, SHELL_VERSION); }

void show_command_list() {
  rtl::printf("Internal commands available:\n");
  int col = 0;
  for (const builtin_entry* e = builtin_table; e->name; ++e) {
    // Seven names are padded to 10 columns and the eighth ends the row and resets col. With 10
    // entries col ends at 2, so the line end after the loop closes the short row; with 16 it is 0
    // and none is added.
    if (++col == 8) {
      rtl::printf("%s\n", e->name);
      col = 0;
    } else {
      rtl::printf("%-10s", e->name);
    }
  }
  if (col) rtl::printf("\n");
  rtl::printf("\nFeatures available: [aliases] [history] [filename completion] "
              "[start logging] \n");
}

void check_heap() {
  int status = rtl::heapcheck();
  if (status != rtl::HEAP_OK) {
    if (status == rtl::HEAP_CORRUPT) con_write("HEAP CORRUPTED. Cannot proceed!\r\n");
    else if (status == rtl::HEAP_EMPTY) con_write("NO HEAP. Cannot proceed!\r\n");
    else con_write("Unknown heapcheck() error. Cannot proceed!\r\n");
    rtl::abort_program();
  }
  unsigned near_free = rtl::heap_free_near();
  unsigned long far_free = rtl::heap_free_far();
  if (dbg_output) {
    rtl::printf("[free memory: near=%6u far=%13lu]\n", near_free, far_free);
    // The unsigned difference is cast to signed so that a loss reads as negative: 1000 bytes
    // before and 900 now print as -100.
    if (heap_watch.seen)
      rtl::printf("[changed    : near=%6d far=%13ld]\n", int(near_free - heap_watch.near_free),
                  long(far_free - heap_watch.far_free));
  }
  // Stored even with debug output off, so the change shown is since the last check, not since the
  // last one printed.
  heap_watch = {true, near_free, far_free};
}

namespace builtin {

int echo(char* args) {
  if (dbg_output) rtl::printf("[ECHO: %s]\n", args);
  // The first character only separates and is never printed. A nonblank one marks the line, so "."
  // alone prints an empty line, while blanks alone show the echo state. ".on" still switches echo
  // on, because the on/off test comes first.
  bool marked = *args && !is_blank((unsigned char)*args);
  char* rest = *args ? skip_blanks(args + 1) : args;
  int on = on_off_word(rest);
  if (on >= 0) echo_flag = on;
  else if (*rest) rtl::printf("%s\n", rest);
  else if (marked) rtl::printf("\n");
  else show_message(M72_ECHO_IS, on_off_text(echo_flag));
  return ST_OK;
}

int pause(char* args) {
  if (*args) {
    rtl::fputs(args, rtl::std_out);
  } else {
    // HeapString frees the fetched line on return. Without the text, the command fails before
    // waiting for a key.
    HeapString text = heap_string(fetch_message_line(M69_PRESS_ANY_KEY));
    if (!text) {
      err_out_of_memory();
      return ST_NO_MEMORY;
    }
    rtl::fputs(text.get(), rtl::std_out);
  }
  read_key();
  rtl::printf("\n");
  return ST_OK;
}

int beep(char*) {
  sound_beep();
  return ST_OK;
}

int cls(char*) {
  screen_clear();
  return ST_OK;
}

int break_(char* args) {
  on_off_command(args, M75_BREAK_IS, dos_get_break(), dos_set_break);
  return ST_OK;
}

int verify(char* args) {
  on_off_command(args, M73_VERIFY_IS, dos_get_verify(), dos_set_verify);
  return ST_OK;
}

int qxdebug(char* args) {
  on_off_command(args, M74_DEBUG_IS, dbg_output, [](int on) { dbg_output = uint8_t(on); });
  return ST_OK;
}

int rem(char*) { return ST_OK; }

int exit_(char*) {
  // Only raises the flag and returns normally; nothing is torn down here.
  exit_requested = 1;
  return ST_OK;
}

int doskey(char*) {
  show_message(M71_DOSKEY_ENABLED);
  return ST_OK;
}

int question(char*) {
  show_command_list();
  return ST_OK;
}

}  // namespace builtin
