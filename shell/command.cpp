// The command processor: the program's main, the command loop, and the
// chain that runs a line: parsecommandline (aliases, the single-step
// question, pipes and redirections), dispatch_command (internal commands)
// and run_external (drive changes, batch files and programs). Entry points
// come in the order they call each other; the line reader with its %
// expansion and the other helpers follow them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "batch/batch.h"
#include "commands/environ.h"
#include "dos/console.h"
#include "dos/dosapi.h"
#include "dos/exec.h"
#include "dos/handlers.h"
#include "dos/hostlink.h"
#include "dos/search.h"
#include "dos/session_state.h"
#include "input/alias.h"
#include "input/cmdinput.h"
#include "input/prompt.h"
#include "rtl/io.h"
#include "rtl/process.h"
#include "rtl/stdio.h"
#include "shell/cmdline.h"
#include "shell/errexit.h"
#include "shell/heap_string.h"
#include "shell/init.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"
#include "shell/shell.h"

ShellGlobals shell_globals;
SESSION_STATE(shell_globals);

namespace {

constexpr int kLineSize = 256;      // what the readers may fill
constexpr int kExpandedMax = 254;   // characters of an expanded line
constexpr size_t kTailMax = 128;    // command word, blank and tail of a program

enum class LineResult { RAN, NO_MEMORY, NO_MORE };

// The expanded line being built; false once it would pass its limit.
struct Expansion {
  char text[kLineSize];
  int len = 0;
  bool put(const char* s, size_t n) {
    if (len + n > size_t(kExpandedMax)) return false;
    memcpy(text + len, s, n);
    len += int(n);
    return true;
  }
  bool put(char c) { return put(&c, 1); }
};

LineResult run_next_line(int no_keyboard, char*& commandline, int& eflag);
bool stdin_is_nul();
bool expand_line(char* line, Expansion& out);
bool step_question(const char* line);
char upper(char c);
char lower(char c);

}  // namespace

int shell_main() {
  try {
    if (shell_startup() == 0) command_loop(0, nullptr);
    if (shell_may_end) {
      rtl::run_exit_functions();
      return 0;
    }
    halt_forbidden_exit();
  } catch (const rtl::ProgramExit& e) {
    return e.code;
  }
}

void halt_forbidden_exit() {
  rtl::fcloseall();
  while (!host_powered_off()) {
    rtl::printf("%s\n",
                "\r\n\r\nThe shell is about to be terminated, though, this is\r\n"
                "forbidden (usually by enabling the \"/P\" option).\r\n"
                "You must reboot the system or, if this shell runs in\r\n"
                "a multitasking environment, terminate this process/task manually.\r\n");
    sound_beep();
    // Keys from a script that has ended: nobody is left to reboot.
    if (host_input_ended()) break;
    delay_ms(1000);
  }
  throw rtl::ProgramExit{0};
}

int command_loop(int no_keyboard, char* commandline) {
  int eflag = 0;
  AbortCatcher catcher;  // an Abort answer ends the line below, not the shell
  for (;;) {
    if (host_powered_off()) return ST_OK;
    // After EXIT a shell that may end takes no further line, also when EXIT
    // ran in an earlier loop (the command of /K).
    if (shell_may_end && exit_requested) return ST_OK;
    try {
      switch (run_next_line(no_keyboard, commandline, eflag)) {
        case LineResult::NO_MEMORY: return ST_FAILED;
        case LineResult::NO_MORE: return ST_OK;
        case LineResult::RAN: break;
      }
    } catch (const CommandAborted&) {
      // The line was abandoned (an aborted critical error); go on with the next.
    }
  }
}

void parsecommandline(char* s) {
  if (dbg_output) rtl::printf("[parsecommandline (%s)]\n", s);
  alias_substitute(s, kLineSize);
  if (dbg_output) rtl::printf("[alias expanded to (%s)]\n", s);
  if (step_mode && !step_question(s)) return;

  Redirection r;
  int n = r.split(s);
  if (n < 0) return command_failed(1);
  char* cmd = s;
  for (int stage = 1;; ++stage) {
    if (!r.route_stage(stage, n)) return command_failed(1);
    char* next = cmd + strlen(cmd) + 1;
    dispatch_command(cmd);
    if (stage == n) return;
    r.between_stages();
    cmd = next;
  }
}

int dispatch_command(char* line) {
  line = strip_line(line);
  if (!*line) return ST_OK;
  size_t len = 0;
  while (!is_name_delimiter((unsigned char)line[len])) ++len;
  // The command word in lower case, when it is short enough to be a name in
  // the table; a quote right behind it makes it no internal command.
  char name[16];
  const builtin_entry* e = nullptr;
  if (len < sizeof name) {
    for (size_t i = 0; i < len; ++i) name[i] = lower(line[i]);
    name[line[len] == '"' ? 0 : len] = 0;
    e = find_builtin(name);
  }
  if (e) {
    char* d = line + len;
    char* args;
    if ((e->flags & 3) == CMD_RAW_ARGS) args = d;
    else if ((e->flags & 3) == CMD_BACKSLASH_ARGS && *d == '\\') args = d;
    else if (*d == '/') args = d;
    else if (!*d || is_blank((unsigned char)*d)) args = skip_blanks(d);
    else if (*d == ',' || *d == ';' || *d == '=') args = skip_blanks(d + 1);
    else {
      err_syntax(nullptr);
      command_failed(1);
      return ST_OK;
    }
    if (strstr(args, "/?")) {
      show_message(e->help_msg);
      return ST_OK;
    }
    if (dbg_output) rtl::printf("CMD '%s' : '%s'\n", name, args);
    unsigned errors = errors_reported();
    int status = e->handler(args);
    if (status || errors_reported() != errors) command_failed(1);
    return status;
  }

  char* end = word_end(line);
  HeapString first = heap_string(copy_unquoted(line, end));
  if (!first) {
    err_out_of_memory();
    command_failed(1);
    return ST_OK;
  }
  run_external(first.get(), skip_blanks(end));
  return ST_OK;
}

void run_external(const char* first, char* rest) {
  if (strlen(first) + strlen(rest) + 1 > kTailMax) {
    err_line_too_long();
    return command_failed(1);
  }
  char letter = upper(first[0]);
  if (letter >= 'A' && letter <= 'Z' && first[1] == ':' && !first[2]) {
    dos_set_drive(letter - 'A');
    if (dos_get_drive() != letter - 'A') {
      err_invalid_drive();
      command_failed(1);
    }
    return;
  }
  if (strpbrk(first, "?*")) {
    err_bad_command();
    return command_failed(1);
  }
  char* found = find_which(first);
  if (dbg_output) rtl::printf("[find_which(%s) returned %s]\n", first, found);
  if (!found) {
    err_bad_command();
    return command_failed(1);
  }
  const char* dot = strrchr(found, '.');
  if (dot && strcasecmp(dot, ".bat") == 0) {
    if (dbg_output) rtl::printf("[BATCH: %s %s]\n", found, rest);
    batch(found, first, rest);
    return;
  }
  if (dbg_output) rtl::printf("[EXEC: %s %s]\n", found, rest);
  if (!msg_resident) free_messages();
  int result = exec(found, rest, 0);
  if (dbg_output) rtl::printf("result of (do_)exec(): %d\n", result);
  last_exit_code = uint16_t(result);
  command_failed(result);
}

int is_name_delimiter(int c) {
  c &= 0xFF;
  if (c <= 0x20 || c == 0x7F) return 1;
  return c < 0x80 && strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
}

namespace {

// Takes one line (the given command line, a batch line or a typed one),
// expands it and runs it.
LineResult run_next_line(int no_keyboard, char*& commandline, int& eflag) {
  HeapString buf = heap_string(nullptr);
  char* line;
  if (commandline) {
    line = commandline;
    commandline = nullptr;
  } else {
    buf.reset(static_cast<char*>(malloc(kLineSize + 1)));
    if (!buf) {
      err_out_of_memory();
      return LineResult::NO_MEMORY;
    }
    line = readbatchline(&eflag, buf.get(), kLineSize);
    if (!line) {
      if (no_keyboard || stdin_is_nul() || rtl::feof(rtl::std_in)) return LineResult::NO_MORE;
      edit_line(buf.get(), kLineSize);
      step_mode = 0;
      eflag = 0;
      line = buf.get();
    }
  }
  line = strip_line(line);
  Expansion expanded;
  bool ok = expand_line(line, expanded);
  buf.reset();
  if (!ok) {
    err_line_too_long();
    command_failed(1);
    return LineResult::RAN;
  }
  if (eflag) {
    show_prompt();
    rtl::printf("%s\n", expanded.text);
  }
  if (expanded.text[0]) {
    parsecommandline(expanded.text);
    if (eflag || echo_flag) rtl::printf("\n");
  }
  return LineResult::RAN;
}

bool stdin_is_nul() {
  int info = dos_ioctl_info(0);
  const int nul_device = DEVINFO_DEVICE | DEVINFO_NUL;
  return info >= 0 && (info & nul_device) == nul_device;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
bool is_ctrl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The FOR variable of a line "for %x ...", upper case, or 0.
char for_variable(const char* line) {
  if (strncasecmp(line, "for", 3) != 0 || !is_blank((unsigned char)line[3])) return 0;
  const char* p = skip_blanks(line + 3);
  if (p[0] == '%' && ((p[1] | 0x20) >= 'a' && (p[1] | 0x20) <= 'z') &&
      is_blank((unsigned char)p[2]))
    return upper(p[1]);
  return 0;
}

// Expands % references of line into out; false on overflow.
bool expand_line(char* line, Expansion& out) {
  char forvar = for_variable(line);
  char* p = line;
  while (*p) {
    if (out.len >= kExpandedMax) return false;
    if (*p != '%') {
      // The run up to the next % as it is, control characters as blanks.
      size_t n = std::min(strcspn(p, "%"), size_t(kExpandedMax - out.len));
      for (size_t i = 0; i < n; ++i)
        if (is_ctrl((unsigned char)p[i])) p[i] = ' ';
      out.put(p, n);
      p += n;
      continue;
    }
    char next = p[1];
    if (!next) {
      out.put('%');
      ++p;
    } else if (next == '%') {
      out.put('%');
      p += 2;
    } else if (next >= '0' && next <= '9') {
      const char* arg = find_arg(next - '0');
      if (!arg) {
        out.put('%');
        ++p;
      } else {
        if (!out.put(arg, strlen(arg))) return false;
        p += 2;
      }
    } else if (next == '?') {
      char num[8];
      int n = rtl::snprintf(num, sizeof num, "%u", unsigned(last_exit_code));
      if (!out.put(num, size_t(n))) return false;
      p += 2;
    } else if (forvar && upper(next) == forvar) {
      const char ref[2] = {'%', next};
      if (!out.put(ref, 2)) return false;
      p += 2;
    } else {
      char* close = strchr(p + 2, '%');
      if (!close) {
        ++p;  // a lone % is dropped
        continue;
      }
      *close = 0;
      const char* value = env_get(p + 1);
      bool fits = !value || out.put(value, strlen(value));
      *close = '%';
      if (!fits) return false;
      p = close + 1;
    }
  }
  out.text[out.len] = 0;
  return true;
}

bool step_question(const char* line) {
  rtl::printf("%s [Enter=Yes, ESC=No] ", line);
  int key = ask_key("\x1BYN\r\n");
  return key == 'Y' || key == '\r' || key == '\n';
}

}  // namespace
