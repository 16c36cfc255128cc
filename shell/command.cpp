// The command processor: the program's main, the command loop with its %
// expansion, and the chain that runs a line: parsecommandline (aliases, the
// single-step question, pipes and redirections), dispatch_command (internal
// commands) and run_external (drive changes, batch files and programs).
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
#include "input/alias.h"
#include "input/cmdinput.h"
#include "input/prompt.h"
#include "rtl/io.h"
#include "rtl/process.h"
#include "rtl/stdio.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/init.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"
#include "shell/shell.h"

ShellGlobals shell_globals;

namespace {

constexpr int kLineSize = 256;      // what the readers may fill
constexpr int kExpandedMax = 254;   // characters of an expanded line
constexpr size_t kTailMax = 128;    // command word, blank and tail of a program

bool stdin_is_nul() {
  int info = dos_ioctl_info(0);
  return info >= 0 && (info & 0x84) == 0x84;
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

// Expands % references of line into out; false on overflow.
bool expand_line(char* line, Expansion& out) {
  char forvar = for_variable(line);
  char* p = line;
  while (*p) {
    if (out.len >= kExpandedMax) return false;
    if (*p != '%') {
      if (is_ctrl((unsigned char)*p)) *p = ' ';
      out.put(*p++);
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

namespace {

enum class LineResult { RAN, NO_MEMORY, NO_MORE };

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

}  // namespace

int command_loop(int no_keyboard, char* commandline) {
  int eflag = 0;
  AbortCatcher catcher;  // an Abort answer ends the line below, not the shell
  for (;;) {
    if (host_powered_off()) return 0;
    // After EXIT a shell that may end takes no further line, also when EXIT
    // ran in an earlier loop (the command of /K).
    if (shell_may_end && exit_requested) return 0;
    try {
      switch (run_next_line(no_keyboard, commandline, eflag)) {
        case LineResult::NO_MEMORY: return 1;
        case LineResult::NO_MORE: return 0;
        case LineResult::RAN: break;
      }
    } catch (const CommandAborted&) {
      // The line was abandoned (an aborted critical error); go on with the next.
    }
  }
}

namespace {

// A standard stream whose handle now names another file starts afresh: an
// end of file seen on a pipe's input says nothing about the keyboard.
void forget_stream_state(int fd) {
  if (fd == 0) rtl::clearerr(rtl::std_in);
  if (fd == 1) rtl::clearerr(rtl::std_out);
}

// The redirection state of one parsecommandline call. Its destructor runs the
// clean-up, so the handles come back and the temporary files go also when a
// command unwinds (an aborted critical error, the end of the program). A
// nested call (IF, CALL) keeps the outer level's saved handles aside and
// puts them back when it ends.
struct Redirection {
  char* ifn = nullptr;
  char* ofn = nullptr;
  unsigned ofatt = rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_TRUNC | rtl::OF_TEXT;
  char* prev_temp = nullptr;
  char* new_temp = nullptr;
  bool own_in = false, own_out = false;
  int outer_in = -1, outer_out = -1;

  // Keeps a copy of handle 0 or 1; false when DOS has no handle left for it.
  bool save_input() {
    int copy = rtl::dup(0);
    if (copy < 0) return false;
    own_in = true;
    outer_in = oldinfd;
    oldinfd = copy;
    return true;
  }
  bool save_output() {
    int copy = rtl::dup(1);
    if (copy < 0) return false;
    own_out = true;
    outer_out = oldoutfd;
    oldoutfd = copy;
    return true;
  }
  static void restore(int& saved, int fd) {
    if (saved == -1) return;
    rtl::close(fd);
    rtl::dup2(saved, fd);
    rtl::close(saved);
    saved = -1;
    forget_stream_state(fd);
  }
  // Between two stages of a pipe: handles 0 and 1 go back to the saved ones,
  // the file the stage read is removed, and the one it wrote feeds the next.
  void between_stages() {
    rtl::close(0);
    rtl::dup2(oldinfd, 0);
    forget_stream_state(0);
    rtl::close(1);
    rtl::dup2(oldoutfd, 1);
    forget_stream_state(1);
    remove_temp_file(prev_temp);
    prev_temp = new_temp;
    new_temp = nullptr;
  }
  // Puts the handles back and removes the temporary files; a second call
  // finds nothing left to do.
  void finish() {
    if (own_in) {
      restore(oldinfd, 0);
      oldinfd = outer_in;
      own_in = false;
    }
    if (own_out) {
      restore(oldoutfd, 1);
      oldoutfd = outer_out;
      own_out = false;
    }
    remove_temp_file(prev_temp);
    remove_temp_file(new_temp);
    prev_temp = new_temp = nullptr;
  }
  ~Redirection() {
    finish();
    free(ofn);
    free(ifn);
  }
};

// Opens name onto handle fd (which has just been closed); false when it
// does not land there.
bool open_onto(int fd, const char* name, unsigned flags) {
  int got = open_dev_name(name, flags, rtl::PERM_READ | rtl::PERM_WRITE);
  forget_stream_state(fd);
  if (got == fd) return true;
  if (got >= 0) rtl::close(got);
  return false;
}

bool step_question(const char* line) {
  rtl::printf("%s [Enter=Yes, ESC=No] ", line);
  int key = ask_key("\x1BYN\r\n");
  return key == 'Y' || key == '\r' || key == '\n';
}

}  // namespace

void parsecommandline(char* s) {
  if (dbg_output) rtl::printf("[parsecommandline (%s)]\n", s);
  alias_substitute(s, kLineSize);
  if (dbg_output) rtl::printf("[alias expanded to (%s)]\n", s);
  if (step_mode && !step_question(s)) return;

  Redirection r;
  int n = split_redirections(s, &r.ifn, &r.ofn, &r.ofatt);
  if (n < 0) return;
  if ((r.ifn || n > 1) && !r.save_input()) {
    show_message(41, r.ifn ? r.ifn : "");
    return;
  }
  if ((r.ofn || n > 1) && !r.save_output()) {
    r.finish();
    show_message(42, r.ofn ? r.ofn : "");
    return;
  }

  char* cmd = s;
  for (int stage = 1;; ++stage) {
    bool last = stage == n;
    // A stage's temporary file is made while handles 0 and 1 are the saved
    // ones: a critical-error question on the way is seen on the screen and
    // answered from the keyboard, never from the data in the pipe.
    if (!last && !(r.new_temp = make_temp_file())) return;

    const char* input = stage == 1 ? r.ifn : r.prev_temp;
    if (input) {
      rtl::close(0);
      if (!open_onto(0, input, rtl::OF_RDONLY | rtl::OF_TEXT)) {
        r.finish();  // so that the message reaches the screen
        if (stage == 1) show_message(41, r.ifn);
        else err_temp_file();
        return;
      }
    }

    if (!last) {
      rtl::close(1);
      if (!open_onto(1, r.new_temp, rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_TRUNC | rtl::OF_TEXT)) {
        r.finish();
        err_temp_file();
        return;
      }
    } else if (r.ofn) {
      rtl::close(1);
      if (!open_onto(1, r.ofn, r.ofatt)) {
        r.finish();
        show_message(42, r.ofn);
        return;
      }
      if (r.ofatt & rtl::OF_APPEND) rtl::lseek(1, 0, rtl::SEEK_END_);
    } else if (r.own_out) {
      Redirection::restore(oldoutfd, 1);
    }

    char* next = cmd + strlen(cmd) + 1;
    dispatch_command(cmd);
    if (last) return;
    r.between_stages();
    cmd = next;
  }
}

int is_name_delimiter(int c) {
  c &= 0xFF;
  if (c <= 0x20 || c == 0x7F) return 1;
  return c < 0x80 && strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
}

int dispatch_command(char* line) {
  line = strip_line(line);
  if (!*line) return 0;
  size_t len = 0;
  while (!is_name_delimiter((unsigned char)line[len])) ++len;
  HeapString name = heap_string(static_cast<char*>(malloc(strlen(line) + 1)));
  if (!name) {
    err_out_of_memory();
    return 0;
  }
  for (size_t i = 0; i < len; ++i) name.get()[i] = lower(line[i]);
  name.get()[line[len] == '"' ? 0 : len] = 0;

  const builtin_entry* e = builtin_table;
  while (e->name && (!name.get()[0] || strcmp(e->name, name.get()) != 0)) ++e;
  if (e->name) {
    char* d = line + len;
    char* args;
    if ((e->flags & 3) == CMD_RAW_ARGS) args = d;
    else if ((e->flags & 3) == CMD_BACKSLASH_ARGS && *d == '\\') args = d;
    else if (*d == '/') args = d;
    else if (!*d || is_blank((unsigned char)*d)) args = skip_blanks(d);
    else if (*d == ',' || *d == ';' || *d == '=') args = skip_blanks(d + 1);
    else {
      err_syntax(nullptr);
      return 0;
    }
    if (strstr(args, "/?")) {
      show_message(e->help_msg);
      return 0;
    }
    if (dbg_output) rtl::printf("CMD '%s' : '%s'\n", name.get(), args);
    return e->handler(args);
  }
  name.reset();

  char* end = word_end(line);
  HeapString first = heap_string(copy_unquoted(line, end));
  if (!first) {
    err_out_of_memory();
    return 0;
  }
  run_external(first.get(), skip_blanks(end));
  return 0;
}

void run_external(const char* first, char* rest) {
  if (strlen(first) + strlen(rest) + 1 > kTailMax) {
    err_line_too_long();
    return;
  }
  char letter = upper(first[0]);
  if (letter >= 'A' && letter <= 'Z' && first[1] == ':' && !first[2]) {
    dos_set_drive(letter - 'A');
    if (dos_get_drive() != letter - 'A') err_invalid_drive();
    return;
  }
  if (strpbrk(first, "?*")) {
    err_bad_command();
    return;
  }
  char* found = find_which(first);
  if (dbg_output) rtl::printf("[find_which(%s) returned %s]\n", first, found);
  if (!found) {
    err_bad_command();
    return;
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
}
