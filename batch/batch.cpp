// Batch contexts and the batch reader.
//
// A batch file is open only while its next line is read: every call opens
// it, seeks to the stored position, reads one line and closes it again, so
// the commands it runs may rewrite, rename or delete it.
#include "batch/batch.h"

#include <cstdlib>
#include <cstring>

#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "dos/hostlink.h"
#include "dos/session_state.h"
#include "rtl/assert.h"
#include "rtl/io.h"
#include "rtl/stdio.h"
#include "shell/cmdline.h"
#include "shell/errexit.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/shell.h"

batch_state_t batch_state;
// Contexts that an EXIT left behind end with their shell, without a word.
SESSION_STATE(batch_state, [](batch_state_t&) {
  while (current_batch) batch_context_drop();
});

// --- contexts ------------------------------------------------------------------

static void end_of_batches() {
  poll_break(BRK_RESET);
  batch_state.lines_run = 0;
}

// Deepest nesting of batch files and FOR loops. A DOS heap would run out
// long before; the bound keeps a batch file that CALLs itself for ever from
// growing the process without end.
constexpr int kMaxContexts = 1000;

static int context_depth() {
  int n = 0;
  for (batch_context* b = current_batch; b; b = b->outer) ++n;
  return n;
}

batch_context* batch_context_new() {
  auto* b = context_depth() < kMaxContexts
                ? static_cast<batch_context*>(std::calloc(1, sizeof(batch_context)))
                : nullptr;
  if (!b) {
    err_out_of_memory();
    return nullptr;
  }
  b->from_start = 1;
  b->saved_echo = uint16_t(echo_flag);
  b->outer = current_batch;
  current_batch = b;
  return b;
}

void batch_context_reset(batch_context* b) {
  RTL_ASSERT(b);
  std::memset(b, 0, sizeof *b);
  b->from_start = 1;
}

void batch_context_clear(batch_context* b) {
  RTL_ASSERT(b);
  if (b->stream) rtl::fclose(b->stream);
  std::free(b->file_name);
  std::free(b->goto_label);
  std::free(b->for_search);
  std::free(b->for_command);
  free_args(b->arg_list);
}

void batch_context_drop() {
  batch_context* b = current_batch;
  RTL_ASSERT(b);
  current_batch = b->outer;
  batch_context_clear(b);
  std::free(b);
  if (!current_batch) end_of_batches();
}

bool batch_set_args(const char* text) {
  RTL_ASSERT(current_batch);
  int argc = 0;
  char** argv = split_args(text, &argc);
  if (!argv) {
    err_out_of_memory();
    return false;
  }
  current_batch->arg_list = argv;
  current_batch->arg_count = int16_t(argc);
  return true;
}

void exit_batch() {
  if (dbg_output) rtl::printf("exit_batch (..)\n");
  bool label_missing = false;
  if (batch_context* b = current_batch) {
    if (b->goto_label) {
      err_label_not_found(b->file_name, b->goto_label);
      label_missing = true;
    }
    batch_context_clear(b);
    echo_flag = b->saved_echo;
    current_batch = b->outer;
    std::free(b);
  }
  if (!current_batch) end_of_batches();
  if (label_missing) command_failed(1);  // once the context is gone
}

// --- parameters ----------------------------------------------------------------

const char* find_arg(int n) {
  if (dbg_output) rtl::printf("[find_arg (%d)]\n", n);
  batch_context* b = current_batch;
  if (!b) return nullptr;
  int i = n + b->shift_count;
  if (i == 0) return b->file_name;
  if (i < 0 || i > b->arg_count) return "";
  return b->arg_list[i - 1];
}

// --- starting a batch file -----------------------------------------------------

int batch(const char* fullname, const char* firstword, const char* param) {
  // Owned here until the context takes it: a message on the way may unwind.
  HeapString name = heap_string(path_expand(fullname));
  if (!name) {
    err_out_of_memory();
    return ST_FAILED;
  }
  if (dbg_output) rtl::printf("batch ('%s', '%s', '%s')\n", name.get(), firstword, param);

  while (current_batch && current_batch->for_letter) exit_batch();

  if (batch_context* b = current_batch) {
    // Started without CALL: the new file takes over the caller's context.
    batch_context* outer = b->outer;
    uint16_t echo = b->saved_echo;
    batch_context_clear(b);
    batch_context_reset(b);
    b->outer = outer;
    b->saved_echo = echo;
  } else if (!batch_context_new()) {
    return ST_FAILED;
  }
  current_batch->file_name = name.release();
  if (!batch_set_args(param)) {
    exit_batch();
    return ST_FAILED;
  }
  return ST_OK;
}

// --- reading -------------------------------------------------------------------

namespace {

enum Pass { NEXT_PASS, GOT_LINE, STOP };

// One line as fgets reads it, but with the count of characters taken, so
// that NUL bytes in the line do not hide its length. -1 at end of file
// before any character; -2 when the line does not fit.
int read_line(rtl::Stream* f, char* buf, int size) {
  int n = int(rtl::fgetline(buf, size_t(size), f));
  if (n == 0) return -1;
  if (n == size - 1 && buf[n - 1] != '\n' && rtl::fgetc(f) >= 0) return -2;
  return n;
}

// The label word of a label line: the printable run right behind the colon.
bool label_matches(const char* line, const char* label) {
  const char* p = line + 1;
  size_t n = 0;
  while (p[n] >= '!' && p[n] <= '~') ++n;
  if (std::strlen(label) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    int a = p[i], b = label[i];
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}

// Opens the file of b (or rewinds it after GOTO); false when the context
// has ended.
bool position_stream(batch_context* b) {
  if (!b->stream) {
    b->stream = rtl::fopen(b->file_name, "rt");
    if (!b->stream) {
      err_batch_not_found(b->file_name);
      exit_batch();
      command_failed(1);
      return false;
    }
    b->close_after_read = 1;
    if (!b->from_start && rtl::fseek(b->stream, long(b->resume_pos), rtl::SEEK_SET_) != 0) {
      exit_batch();
      return false;
    }
  } else if (b->from_start && rtl::fseek(b->stream, 0, rtl::SEEK_SET_) != 0) {
    exit_batch();
    return false;
  }
  if (b->from_start) {
    b->from_start = 0;
    b->line_no = 0;
  }
  return true;
}

// Once batch files have run this many lines, a Ctrl-C typed meanwhile (or a
// key script's next key) is taken before the next one, as DOS would take it
// while the shell runs, and the cancel question follows. Fewer lines in, a
// program that reads keys still gets a Ctrl-C typed ahead for it. (Before a
// FOR item a break would only end the loop, so the check waits for a line.)
constexpr unsigned kLinesBeforeHostBreak = 64;

void check_host_break() {
  if (++batch_state.lines_run >= kLinesBeforeHostBreak) host_check_break();
}

Pass batch_file_line(batch_context* b, int* eflag, char* textline, int size, char** line) {
  if (!position_stream(b)) return NEXT_PASS;
  ++b->line_no;
  check_host_break();
  if (poll_break(BRK_ASK)) {
    // A break abandons a label search: the label is not missing.
    std::free(b->goto_label);
    b->goto_label = nullptr;
    exit_batch();
    return NEXT_PASS;
  }
  int n = read_line(b->stream, textline, size);
  if (n == -1) {
    exit_batch();
    return NEXT_PASS;
  }
  if (n == -2) {
    err_batch_line_too_long(b->file_name, b->line_no);
    exit_batch();
    command_failed(1);
    return NEXT_PASS;
  }
  char* s = strip_line(textline);
  if (!*s) return NEXT_PASS;
  if (*s == ':') {
    if (b->goto_label && label_matches(s, b->goto_label)) {
      std::free(b->goto_label);
      b->goto_label = nullptr;
    }
    return NEXT_PASS;
  }
  if (b->goto_label) return NEXT_PASS;
  if (*s == '@') {
    s = skip_blanks(s + 1);
    *eflag = 0;
  } else {
    *eflag = echo_flag;
  }
  *line = s;
  return GOT_LINE;
}

// The DO command with every %letter replaced by prefix and name; false when
// it does not fit.
bool build_for_command(const batch_context* b, const char* prefix, const char* name,
                       char* out, int size) {
  size_t plen = std::strlen(prefix), nlen = std::strlen(name);
  size_t room = size_t(size) - 1, n = 0;
  for (const char* p = b->for_command; *p; ++p) {
    if (p[0] == '%' && p[1] == b->for_letter) {
      if (room - n < plen + nlen) return false;
      std::memcpy(out + n, prefix, plen);
      std::memcpy(out + n + plen, name, nlen);
      n += plen + nlen;
      ++p;
    } else {
      if (n == room) return false;
      out[n++] = *p;
    }
  }
  out[n] = 0;
  return true;
}

bool has_wildcard(const char* s) { return std::strpbrk(s, "?*") != nullptr; }

// Cuts a pattern after its drive and directory part.
void cut_to_directory(char* item) {
  char* end = item;
  for (char* p = item; *p; ++p)
    if (*p == ':' || *p == '\\' || *p == '/') end = p + 1;
  *end = 0;
}

Pass for_line(batch_context* b, int* eflag, char* textline, int size, char** line) {
  // SHIFT DOWN inside the loop must not step in front of the first item.
  if (b->shift_count < 1) b->shift_count = 1;
  if (poll_break(BRK_TEST) || b->shift_count > b->arg_count) {
    exit_batch();
    return NEXT_PASS;
  }
  char* item = b->arg_list[b->shift_count - 1];
  const char* prefix = "";
  const char* name = item;
  if (b->for_search) {
    if (dos_findnext(b->for_search) != 0) {
      std::free(b->for_search);
      b->for_search = nullptr;
      ++b->shift_count;
      return NEXT_PASS;
    }
    prefix = item;
    name = b->for_search->name;
  } else if (has_wildcard(item)) {
    b->for_search = static_cast<DosFind*>(std::malloc(sizeof(DosFind)));
    if (!b->for_search) {
      err_out_of_memory();
      exit_batch();
      return STOP;
    }
    if (dos_findfirst(item, 0, b->for_search) == 0) {
      cut_to_directory(item);
      prefix = item;
      name = b->for_search->name;
    } else {
      // No match: the pattern itself is the item, once.
      std::free(b->for_search);
      b->for_search = nullptr;
      ++b->shift_count;
    }
  } else {
    ++b->shift_count;
  }
  if (!build_for_command(b, prefix, name, textline, size)) {
    err_line_too_long();
    return NEXT_PASS;
  }
  *eflag = echo_flag;
  *line = textline;
  return GOT_LINE;
}

}  // namespace

char* readbatchline(int* eflag, char* textline, int size) {
  RTL_ASSERT(eflag && textline && size >= 2);
  if (!current_batch) return nullptr;
  if (dbg_output) rtl::printf("readbatchline ()\n");

  char* line = nullptr;
  while (batch_context* b = current_batch) {
    if (!b->for_letter && !b->file_name) {
      // Left by CALL under a FOR loop that has ended now.
      batch_context_drop();
      continue;
    }
    Pass pass = b->for_letter ? for_line(b, eflag, textline, size, &line)
                              : batch_file_line(b, eflag, textline, size, &line);
    if (pass != NEXT_PASS) break;
  }

  batch_context* b = current_batch;
  if (b && b->close_after_read) {
    b->resume_pos = uint32_t(rtl::ftell(b->stream));
    rtl::fclose(b->stream);
    b->stream = nullptr;
    b->close_after_read = 0;
  }
  return line;
}
