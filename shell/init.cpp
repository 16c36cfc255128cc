// Start-up: the shell's own command line and options, COMSPEC, the start-up
// log, the autoexec countdown, and the exit handler.
#include "shell/init.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "commands/environ.h"
#include "commands/internal.h"
#include "dos/console.h"
#include "dos/dosapi.h"
#include "dos/dosmem.h"
#include "dos/envblock.h"
#include "dos/filelib.h"
#include "dos/hostlink.h"
#include "dos/int86.h"
#include "dos/psp.h"
#include "dos/session_state.h"
#include "rtl/process.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/shell.h"

InitState init_state;
// Both strings are freed here, so each pointer must be null or own its heap block; code that frees
// one earlier must also null or replace it.
SESSION_STATE(init_state, [](InitState& s) {
  free(s.shell_path);
  free(s.user_autoexec);
});

namespace {

constexpr char kLogName[] = "C:\\Tessera.log";
constexpr char kDefaultAutoexec[] = "\\autoexec.bat";
// Numbered the way autoexec_countdown returns extended keys, 256 plus the scan code: F5 is 256 +
// 63 = 319.
constexpr int kKeyF5 = 256 + 0x3F;
constexpr int kKeyF8 = 256 + 0x42;

// The PSP's command tail as a heap string; null when out of memory.
char* read_command_tail() {
  uint16_t psp = dos::shell_psp();
  unsigned len = dos::peekb(psp, kPspTail);
  // An impossible length counts as an empty tail, so the start goes on without options instead of
  // reading beyond the tail.
  if (len > kPspTailMax) {
    err_corrupt_command_line();
    len = 0;
  }
  char* tail = static_cast<char*>(malloc(len + 1));
  if (!tail) return nullptr;
  dos::far_read(psp, kPspTailText, tail, len);
  tail[len] = 0;
  return tail;
}

void append_log_line(const char* tail) {
  rtl::Stream* log = rtl::fopen(kLogName, "at");
  if (!log) {
    rtl::fprintf(rtl::std_err, "Cannot open logfile: \"%s\"\n", kLogName);
    rtl::exit(EXIT_NO_LOG);
  }
  const char* path = init_state.shell_path ? init_state.shell_path : "";
  rtl::fprintf(log, "\"%s\":%s\n", path, tail);
  rtl::fclose(log);
}

// Reads the options and words of the command line; the /C or /K command,
// if one is to run, comes back as a heap string.
char* scan_command_line(char* line, char** device) {
  char* p = line;
  int words = 0;
  for (;;) {
    int status = read_leading_options(&p, init_option, 0);
    if (status == OPT_STOP) {
      // The scan stops with p still on the switch, so anything but a slash here means that it was
      // quoted.
      if (*p != '/') {
        err_quoted_c_k();
        return nullptr;
      }
      // Skips only the slash and the letter: "/Cecho glued" yields "echo glued".
      return strdup(p + 2);
    }
    if (status != 0) {
      init_state.show_usage = 1;
      return nullptr;
    }
    p = skip_separators(p);
    if (!*p) return nullptr;
    char* end = word_end(p);
    char* word = copy_unquoted(p, end);
    if (!word) {
      err_out_of_memory();
      return nullptr;
    }
    p = end;
    ++words;
    if (words == 1) {
      set_shell_path(1, word);
      free(word);
    } else if (words == 2) {
      free(*device);
      *device = word;
    } else {
      err_too_many_params(word);
      free(word);
      init_state.show_usage = 1;
      return nullptr;
    }
  }
}

// Needs a non-null shell_path; shell_startup returns before this call when there is none.
void store_comspec() {
  env_flags |= ENV_RELOCATE | ENV_UMB_FIRST;
  unsigned size = init_state.env_size_opt;
  // Both bounds are exclusive: sizes 17 to 32766 are applied, others are ignored.
  if (size > 16 && size < 32767) env_set_size(0, size);
  const char* path = init_state.shell_path;
  if (env_assign("COMSPEC", path) == 0) return;
  // "COMSPEC=" and the terminator take 9 bytes, so 10 leaves one spare: for "Z:\COMMAND.COM" (14
  // characters) the request is 24.
  env_grow(0, unsigned(strlen(path) + 10));
  if (env_assign("COMSPEC", path) != 0) err_env_set_failed("COMSPEC");
}

void run_autoexec() {
  const char* name = init_state.user_autoexec ? init_state.user_autoexec : kDefaultAutoexec;
  show_version_banner();
  if (file_attr(name)) {
    rtl::printf("\nPress F8 for trace mode, or F5 to bypass %s... ", name);
    int key = autoexec_countdown();
    rtl::printf("\n");
    if (key == kKeyF5) {
      rtl::printf("Bypassing %s\n", name);
    } else {
      // Set before the loop starts, so that the autoexec line itself is already confirmed step by
      // step.
      if (key == kKeyF8) step_mode = 1;
      // The loop needs a writable line, and name may point at the constant default.
      HeapString line = heap_string(strdup(name));
      if (line) command_loop(1, line.get());
      else err_out_of_memory();
    }
  } else {
    // Only a file named with /P: is reported missing; without the default one the shell goes
    // straight to date and time.
    if (init_state.user_autoexec) rtl::printf("%s not found.\n", name);
    char none[1] = "";
    builtin::date(none);
    builtin::time(none);
  }
  // name may point to this string, so it is freed only after the last use.
  free(init_state.user_autoexec);
  init_state.user_autoexec = nullptr;
}

}  // namespace

int shell_startup() {
  InitState& st = init_state;
  uint16_t psp = dos::shell_psp();
  install_break_handlers();

  // Saved before shell_atexit is registered, because that handler writes this value back. Until
  // then the shell is its own parent.
  st.saved_parent_psp = dos::peekw(psp, kPspParent);
  rtl::atexit(shell_atexit);
  dos::pokew(psp, kPspParent, psp);

  uint16_t env = dos::peekw(psp, kPspEnvironment);
  // DOS keeps a memory block's control block one paragraph below it, hence env - 1; an environment
  // that fails this check is dropped from the PSP.
  if (env && arena_contains(uint16_t(env - 1)) == 0) dos::pokew(psp, kPspEnvironment, 0);

  step_mode = 0;
  bool banner = true;

  // A first path, tried without messages. A word on the command line may replace it; if that word
  // fails its checks, this path stays.
  if (uint16_t off = env_appended_string(0, 0)) {
    HeapString own = heap_string(far_strdup(env_segment(), off));
    if (own) set_shell_path(0, own.get());
  }

  HeapString tail = heap_string(read_command_tail());
  if (!tail) {
    err_out_of_memory();
    return ST_NO_MEMORY;
  }
  // Written before the scan, so the log shows the path found above, not one given as the first
  // word.
  append_log_line(tail.get());
  char* device_word = nullptr;
  HeapString command = heap_string(scan_command_line(tail.get(), &device_word));
  HeapString device = heap_string(device_word);
  tail.reset();

  // Done even when the scan failed after the second word, so a bad device is reported before the
  // usage text.
  if (device) builtin::ctty(device.get());
  if (!st.shell_path) {
    rtl::printf("You must specify the complete path to COMMAND.COM\n"
                "as the first argument of COMMAND,\n"
                "for instance: C:\\QXOS\n");
    return ST_FAILED;
  }
  store_comspec();
  if (st.l_opt) err_l_not_implemented();
  if (st.u_opt) err_u_not_implemented();
  if (step_mode) banner = false;
  if (st.show_usage) show_message(M93_HELP_COMMAND);
  // A command can be present along with /?, which does not stop the scan; a shell that may end
  // drops it here, while a permanent one carries on.
  if (shell_may_end && (st.show_usage || exit_requested)) return 0;
  if (!shell_may_end) {
    banner = false;
    run_autoexec();
  }
  if (command) {
    // The command loop expands into a buffer of its own; this one only
    // needs to be writable.
    command_loop(1, command.get());
    return st.startup_result;
  }
  if (banner) {
    show_version_banner();
    rtl::printf("\n");
    show_command_list();
    rtl::printf("\n");
  }
  return 0;
}

void shell_atexit() {
  free_messages();
  dos::pokew(dos::shell_psp(), kPspParent, init_state.saved_parent_psp);
  free(init_state.shell_path);
  // Nulled so that the session state's cleanup does not free it again.
  init_state.shell_path = nullptr;
}

int init_option(char* optstr, int letter, int sign, char* value, int) {
  InitState& st = init_state;
  char first = optstr[0] >= 'a' && optstr[0] <= 'z' ? char(optstr[0] - 32) : optstr[0];
  if (letter == '?') {
    st.show_usage = 1;
    return ST_OK;
  }
  // Tested on the first character, not on letter, so that a command glued to the switch, as in
  // "/Cecho", is recognised too.
  if (first == 'C') {
    st.startup_result = ST_STARTUP_ONE_COMMAND;
    return OPT_STOP;
  }
  if (first == 'K') return OPT_STOP;
  if (!letter) {
    if (strcasecmp(optstr, "LOW") == 0) return optval_bool(optstr, sign, value, &st.low_opt);
    if (strcasecmp(optstr, "MSG") == 0) {
      // optval_bool works on an int, but msg_resident is 16 bits wide, so the value passes through
      // a copy that starts with the current setting.
      int on = msg_resident;
      int r = optval_bool(optstr, sign, value, &on);
      msg_resident = uint16_t(on);
      return r;
    }
  }
  switch (letter) {
    case 'E': return optval_number(optstr, sign, value, &st.env_size_opt);
    case 'F': return optval_bool(optstr, sign, value, &crit_autofail);
    case 'L': return optval_number(optstr, sign, value, &st.l_opt);
    case 'U': return optval_number(optstr, sign, value, &st.u_opt);
    case 'Y': return optval_bool(optstr, sign, value, &step_mode);
    case 'P':
      shell_may_end = 0;
      // A bare /P leaves user_autoexec null, and run_autoexec then falls back on the default name.
      return value ? optval_string(optstr, sign, value, &st.user_autoexec) : 0;
  }
  err_invalid_switch(optstr);
  return ST_FAILED;
}

void set_shell_path(int report, const char* name) {
  size_t len = strlen(name);
  if (len == 0 || len >= 32767) {
    if (report) err_syntax(nullptr);
    return;
  }
  // Owned here until it is kept: the checks make DOS calls that a power-off unwinds.
  HeapString path = heap_string(strdup(name));
  if (!path) {
    if (report) err_out_of_memory();
    return;
  }
  // For a one-letter name the first test already fails on the terminator, so index 2 is not read.
  if (!(path.get()[1] == ':' && path.get()[2] == '\\')) {
    HeapString full = heap_string(path_expand(path.get()));
    if (!full) {
      if (report) err_out_of_memory();
      return;
    }
    path = std::move(full);
    if (report) err_comspec_not_qualified(path.get());
  }
  if (file_attr(path.get()) & FA_DIRECTORY) {
    size_t n = strlen(path.get());
    bool slash = n && path.get()[n - 1] == '\\';
    // 13 covers "\COMMAND.COM" (12 characters) and the terminator. On failure path still owns the
    // old block; on success realloc has disposed of it, so path must release it before taking the
    // new one.
    char* with_file = static_cast<char*>(realloc(path.get(), n + 13));
    if (!with_file) {
      if (report) err_out_of_memory();
      return;
    }
    (void)path.release();
    path.reset(with_file);
    strcpy(path.get() + n, slash ? "COMMAND.COM" : "\\COMMAND.COM");
  }
  // The old path is freed only once the new name proves to be a plain file.
  if (file_attr(path.get()) & FA_PLAIN_FILE) {
    free(init_state.shell_path);
    init_state.shell_path = path.release();
  } else if (report) {
    err_open_file(path.get());
  }
}

int autoexec_countdown() {
  int n = 3;
  DosClock last = dos_get_time();
  DosClock seen = last;
  rtl::printf("%d", n);
  // A clock that stands still (no tick over many reads) ends the wait too.
  for (int still = 0; n > 0 && still < 500 && !host_powered_off();) {
    DosClock now = dos_get_time();
    // Counts equal readings in a row; 500 of them with 10 ms pauses give up after roughly five
    // seconds.
    still = memcmp(&now, &seen, sizeof now) == 0 ? still + 1 : 0;
    seen = now;
    // Each change of the second takes off one, however far the clock moved. The first may come at
    // once, so the wait lasts between two and three seconds.
    if (now.second != last.second) {
      last = now;
      rtl::printf("\b%d", --n);
    }
    if (kbd_ready()) {
      int key = kbd_read();
      // An extended key arrives as a zero followed by its scan code, so a second read is needed.
      if (key == 0) key = 256 + kbd_read();
      rtl::printf("\b ");
      return key;
    }
    if (n > 0) delay_ms(10);
  }
  rtl::printf("\b ");
  return 0;
}
