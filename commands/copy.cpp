// COPY: copies files singly or by wildcard, into a file, a directory or a
// wildcard destination, and concatenates files joined with '+'. The command
// line becomes a list of source groups, each the head of a chain of files
// that go into one destination; the last group may be the destination.
#include "commands/copy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "commands/paths.h"
#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "dos/int86.h"
#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"

namespace {

constexpr uint16_t kFindFiles = ATTR_READONLY | ATTR_ARCHIVE;
constexpr int MODE_ASCII = 1, MODE_BINARY = 2;
constexpr size_t kTextPieceMax = 32767;

// One file or pattern of the command line. A group's head is linked to the
// next group by nxt and to the rest of its chain by app.
struct copy_entry {
  copy_entry* nxt = nullptr;
  copy_entry* app = nullptr;
  int flags = 0;             // copy_mode when the name was read
  const char* name = nullptr;  // into the argument word
};

struct CopyState {
  int opt_a = 0, opt_b = 0, opt_v = 0;
  int overwrite_all = 0;
  copy_entry* head = nullptr;
  copy_entry* copy_tail = nullptr;
  copy_entry* lastApp = nullptr;
  int append_pending = 0;
  char* dest_name = nullptr;
  int dest_is_dir = 0;
};
CopyState copy_state;
SESSION_STATE(copy_state);
CopyState& cs = copy_state;

int copy_mode() { return (cs.opt_a ? MODE_ASCII : 0) | (cs.opt_b ? MODE_BINARY : 0); }

// The options of the whole line: /V and /Y are taken, /A and /B stay where
// they stand because they apply to the names that follow them.
int copy_option(char* optstr, int letter, int sign, char* value, int) {
  switch (letter) {
    case 'V': return optval_bool(optstr, sign, value, &cs.opt_v);
    case 'Y': return optval_bool(optstr, sign, value, &cs.overwrite_all);
    case 'A':
    case 'B': return OPT_KEEP;
  }
  err_invalid_switch(optstr);
  return ST_FAILED;
}

int mode_option(char* optstr, int letter, int sign, char* value, int) {
  if (letter == 'A') {
    int r = optval_bool(optstr, sign, value, &cs.opt_a);
    if (!r && cs.opt_a) cs.opt_b = 0;
    return r;
  }
  if (letter == 'B') {
    int r = optval_bool(optstr, sign, value, &cs.opt_b);
    if (!r && cs.opt_b) cs.opt_a = 0;
    return r;
  }
  err_invalid_switch(optstr);
  return ST_FAILED;
}

// ST_OK when every option of the word was accepted.
int read_mode_options(char* word) {
  int r = read_leading_options(&word, mode_option, 0);
  return r == ST_OK || r == OPT_KEEP ? ST_OK : ST_FAILED;
}

void free_list() {
  for (copy_entry* g = cs.head; g;) {
    copy_entry* next_group = g->nxt;
    for (copy_entry* e = g; e;) {
      copy_entry* next = e->app;
      delete e;
      e = next;
    }
    g = next_group;
  }
  cs.head = cs.copy_tail = cs.lastApp = nullptr;
  free(cs.dest_name);
  cs.dest_name = nullptr;
}

bool add_name(const char* name, bool new_group) {
  auto* e = new (std::nothrow) copy_entry;
  if (!e) return false;
  e->name = name;
  e->flags = copy_mode();
  if (new_group) {
    if (cs.copy_tail) cs.copy_tail->nxt = e;
    else cs.head = e;
    cs.copy_tail = e;
  } else {
    cs.lastApp->app = e;
  }
  cs.lastApp = e;
  return true;
}

// Adds the names of one word to the list; ST_OK, or the status COPY ends with.
int add_word(char* word) {
  if (*word == '/') {
    if (read_mode_options(word)) return ST_FAILED;
    if (cs.lastApp) cs.lastApp->flags = copy_mode();
    return ST_OK;
  }
  if (*word == '+') {
    cs.append_pending = 1;
    while (*word == '+') ++word;
    if (!*word) return ST_OK;
  }
  bool joins = cs.append_pending;
  if (joins) {
    cs.append_pending = 0;
    if (!cs.lastApp) {
      show_message(M57_PLUS_LEADS);
      return ST_FAILED;
    }
  }
  for (char* name = strtok(word, "+"); name; name = strtok(nullptr, "+")) {
    if (!add_name(name, !joins)) {
      err_out_of_memory();
      return ST_FAILED;
    }
    joins = true;
  }
  return ST_OK;
}

// Reports a failed canonical-name comparison: a name on a drive that does
// not exist, or a name DOS cannot resolve, or no memory.
void report_compare_failure(int dos_err) {
  if (dos_err == DOSERR_BAD_DRIVE) err_invalid_drive();
  else if (dos_err) err_path_not_found();
  else err_out_of_memory();
}

// names_same_file, with a failure reported; -1 then.
int same_file_reporting(const char* a, const char* b) {
  dos_set_error(0);
  int same = names_same_file(a, b);
  if (same < 0) report_compare_failure(dos_error());
  return same;
}

// The largest read buffer the heap grants, from 32 KiB down to 32 bytes.
char* copy_buffer(size_t* size) {
  for (size_t n = 32768; n >= 32; n /= 2) {
    if (char* p = static_cast<char*>(malloc(n))) {
      *size = n;
      return p;
    }
  }
  return nullptr;
}

bool report_stream_errors(rtl::Stream* src, const char* sname, rtl::Stream* dst,
                          const char* dname) {
  if (rtl::ferror(src)) show_message(M55_READ_FILE, sname);
  else if (rtl::ferror(dst)) show_message(M56_WRITE_FILE, dname);
  else return false;
  return true;
}

// Between two files the kernel may copy inside the host, a block per call.
// Unavailable: it cannot for these two (a device, another file system, a full
// disk), and the usual way goes on from wherever this got to.
enum class HostCopy { Done, Unavailable, Failed };
HostCopy copy_in_host(int in, int out) {
  constexpr uint16_t kBlockKiB = 1024;
  for (;;) {
    long got = dos_host_copy(in, out, kBlockKiB);
    if (got == 0) return HostCopy::Done;
    if (got < 0)
      return dos_error() == DOSERR_INVALID_FUNCTION ? HostCopy::Unavailable : HostCopy::Failed;
  }
}

// Binary: blocks go from handle to handle inside the host where the kernel can,
// otherwise through the transfer area, where DOS reads them and writes them
// again without a copy in between.
bool transfer_binary(rtl::Stream* src, const char* sname, rtl::Stream* dst, const char* dname) {
  rtl::fflush(dst);  // the handle takes over from the stream's buffer
  int in = rtl::fileno(src), out = rtl::fileno(dst);
  switch (copy_in_host(in, out)) {
    case HostCopy::Done: return true;
    case HostCopy::Failed: show_message(M56_WRITE_FILE, dname); return false;
    case HostCopy::Unavailable: break;
  }
  for (;;) {
    int got = dos_read_far(in, dos::xfer_seg(), kXferBuf, kXferBufSize);
    if (got < 0) {
      show_message(M55_READ_FILE, sname);
      return false;
    }
    if (got == 0) return true;
    if (dos_write_far(out, dos::xfer_seg(), kXferBuf, uint16_t(got)) != got) {
      show_message(M56_WRITE_FILE, dname);
      return false;
    }
  }
}

// Text: lines arrive without their CR; each LF goes out as CR LF.
bool transfer_text(rtl::Stream* src, const char* sname, rtl::Stream* dst, const char* dname) {
  size_t size;
  HeapString owned = heap_string(copy_buffer(&size));
  char* buf = owned.get();
  if (!buf) {
    err_out_of_memory();
    return false;
  }
  if (size > kTextPieceMax) size = kTextPieceMax;
  bool ok = true;
  for (;;) {
    size_t n = 0;
    int c = 0;
    while (n < size && (c = rtl::fgetc(src)) >= 0) {
      if (c == '\n') break;
      buf[n++] = char(c);
    }
    if (n && rtl::fwrite(buf, 1, n, dst) != n) ok = false;
    if (c == '\n' && rtl::fwrite("\r\n", 1, 2, dst) != 2) ok = false;
    if (!ok || c < 0) break;
  }
  owned.reset();
  if (report_stream_errors(src, sname, dst, dname)) return false;
  if (!ok) show_message(M56_WRITE_FILE, dname);
  return ok;
}

// Opens one source as its flags say; a character device read without an
// explicit /B is read as text (COPY CON X stops at Ctrl-Z). *text tells
// which way it was opened.
rtl::Stream* open_source(const char* name, int flags, bool* text) {
  *text = flags & MODE_ASCII;
  rtl::Stream* f = fopen_dev_name(name, *text ? "rt" : "rb");
  if (f && !*text && is_device(rtl::fileno(f)) && !(flags & MODE_BINARY)) {
    rtl::fclose(f);
    f = fopen_dev_name(name, "rt");
    *text = true;
  }
  return f;
}

// What becomes of one found file: copied, skipped, or the end of the copy.
enum class Overwrite { Go, Skip, Stop };

// A file (not a device) that can be opened for reading is overwritten only
// after the user agrees.
Overwrite may_overwrite(const char* dname) {
  if (cs.overwrite_all) return Overwrite::Go;
  rtl::Stream* probe = fopen_dev_name(dname, "rb");
  if (!probe) return Overwrite::Go;
  bool device = is_device(rtl::fileno(probe));
  rtl::fclose(probe);
  if (device) return Overwrite::Go;
  rtl::printf("Overwrite %s (Yes/No/All)?", dname);
  switch (ask_key("YNA")) {
    case 'Y': return Overwrite::Go;
    case 'A': cs.overwrite_all = 1; return Overwrite::Go;
    case 'N': return Overwrite::Skip;
    default: return Overwrite::Stop;
  }
}

enum RunMode { WRITE, APPEND };

// A stream that an unwinding copy drops; the normal way out closes it.
using StreamOwner = std::unique_ptr<rtl::Stream, decltype(&rtl::fabandon)>;
StreamOwner own(rtl::Stream* f) { return StreamOwner(f, rtl::fabandon); }

// Copies the chain src into dname for one found file; false ends the run.
bool copy_one(const char* dname, const char* found, copy_entry* src, RunMode mode) {
  StreamOwner dst_owner = own(fopen_dev_name(dname, mode == APPEND ? "ab" : "wb"));
  rtl::Stream* dst = dst_owner.get();
  if (!dst) {
    show_message(M54_OPEN_FILE, dname);
    return false;
  }
  bool ok = true;
  const copy_entry* last = src;
  for (copy_entry* e = src; e && ok; e = e->app) {
    last = e;
    HeapString owned = heap_string(dest_name_for(e->name, found));
    const char* sname = owned.get();
    bool text = false;
    StreamOwner in = own(sname ? open_source(sname, e->flags, &text) : nullptr);
    if (!sname) {
      err_out_of_memory();
      ok = false;
    } else if (!in) {
      show_message(M54_OPEN_FILE, sname);
      ok = false;
    } else {
      show_copy_pair(sname, dname, mode == APPEND || e != src);
      if (poll_break(BRK_CHECK)) ok = false;
      else if (text) ok = transfer_text(in.get(), sname, dst, dname);
      else ok = transfer_binary(in.get(), sname, dst, dname);
      if (ok && poll_break(BRK_CHECK)) ok = false;
      rtl::fclose(in.release());
    }
  }
  if (ok && (last->flags & MODE_ASCII)) rtl::fputc(0x1A, dst);
  bool write_failed = rtl::ferror(dst);
  if (rtl::fclose(dst_owner.release()) != 0) write_failed = true;
  if (ok && write_failed) {
    show_message(M56_WRITE_FILE, dname);
    ok = false;
  }
  return ok;
}

// Refuses a destination that is one of the chain's sources: true when
// refused or the comparison failed (already reported).
bool chain_holds(const char* dname, const char* found, copy_entry* src) {
  for (copy_entry* e = src; e; e = e->app) {
    HeapString sname = heap_string(dest_name_for(e->name, found));
    if (!sname) {
      err_out_of_memory();
      return true;
    }
    int same = same_file_reporting(sname.get(), dname);
    if (same < 0) return true;
    if (same) {
      err_copy_to_itself(dname);
      return true;
    }
  }
  return false;
}

// Copies every file matching pattern; true when all went well.
bool copy_run(const char* dst, const char* pattern, copy_entry* src, RunMode mode) {
  DosFind f;
  if (dos_findfirst(pattern, kFindFiles, &f) != 0) {
    show_message(M13_FILE_NOT_FOUND_NAME, pattern);
    return false;
  }
  do {
    HeapString dname = heap_string(dest_name_for(dst, f.name));
    if (!dname) {
      err_out_of_memory();
      return false;
    }
    Overwrite next = chain_holds(dname.get(), f.name, src) ? Overwrite::Stop : Overwrite::Go;
    if (next == Overwrite::Go && mode == WRITE) next = may_overwrite(dname.get());
    if (next == Overwrite::Go && poll_break(BRK_CHECK)) next = Overwrite::Stop;
    if (next == Overwrite::Go && !copy_one(dname.get(), f.name, src, mode)) next = Overwrite::Stop;
    if (next == Overwrite::Stop) return false;
  } while (dos_findnext(&f) == 0);
  return true;
}

// The destination pattern of a group: into a directory the source's name and
// extension go, without its drive and directory.
char* group_destination(const copy_entry* g) {
  if (!cs.dest_is_dir) return strdup(cs.dest_name);
  char *base = nullptr, *ext = nullptr;
  char* dst = nullptr;
  if (path_split(g->name, nullptr, nullptr, &base, &ext))
    dst = path_merge(nullptr, nullptr, cs.dest_name, base, ext);
  free(base);
  free(ext);
  return dst;
}

// Copies one group; true to go on with the next.
bool copy_group(copy_entry* g) {
  HeapString owned = heap_string(group_destination(g));
  const char* dst = owned.get();
  if (!dst) {
    err_out_of_memory();
    return false;
  }
  bool result = false;
  int same = same_file_reporting(g->name, dst);
  if (same > 0 && g->app) result = copy_run(dst, g->name, g->app, APPEND);
  else if (same > 0) err_copy_to_itself(dst);
  else if (same == 0) result = copy_run(dst, g->name, g, WRITE);
  return result;
}

// How the destination was chosen: found, the command line rejected (COPY's
// status is ST_FAILED), or a failure reported once the list was built (its
// status stays ST_OK, as after a failed copy).
enum class Destination { Chosen, Rejected, Failed };

// Picks the destination from the list.
Destination choose_destination() {
  if (cs.append_pending) {
    show_message(M58_PLUS_TRAILS);
    return Destination::Rejected;
  }
  if (!cs.head) {
    err_nothing_to_do();
    return Destination::Rejected;
  }
  copy_entry* last = cs.copy_tail;
  if (last == cs.head || last->app) {
    cs.dest_name = strdup(".");
    cs.dest_is_dir = 1;
    if (!cs.dest_name) {
      err_out_of_memory();
      return Destination::Failed;
    }
    return Destination::Chosen;
  }
  cs.dest_name = expand_reporting(last->name);
  if (!cs.dest_name) return Destination::Failed;
  copy_entry* before = cs.head;
  while (before->nxt != last) before = before->nxt;
  before->nxt = nullptr;
  cs.copy_tail = before;
  delete last;
  cs.dest_is_dir = (file_attr(cs.dest_name) & FA_DIRECTORY) != 0;
  return Destination::Chosen;
}

// Builds the list from the words, the trailing options first.
int build_list(char** words, int argc) {
  while (argc > 0 && words[argc - 1][0] == '/') {
    if (read_mode_options(words[--argc])) return ST_FAILED;
  }
  for (int i = 0; i < argc; ++i)
    if (int r = add_word(words[i])) return r;
  return ST_OK;
}

int run_copy(char** words, int argc) {
  if (int r = build_list(words, argc)) return r;
  switch (choose_destination()) {
    case Destination::Rejected: return ST_FAILED;
    case Destination::Failed: return ST_OK;
    case Destination::Chosen: break;
  }
  for (copy_entry* g = cs.head; g && copy_group(g);) g = g->nxt;
  return ST_OK;
}

bool has_wildcards(const char* s) { return strpbrk(s, "?*") != nullptr; }

}  // namespace

void fill_wildcards(const char* pattern, const char* found, char* out, size_t room) {
  size_t n = 0;
  for (const char* p = pattern; *p && n + 1 < room; ++p) {
    if (*p == '*') {
      while (*found && n + 1 < room) out[n++] = *found++;
      break;
    }
    out[n++] = *p == '?' ? (*found ? *found : '?') : *p;
    if (*found) ++found;
  }
  while (n && out[n - 1] == '?') --n;
  out[n] = 0;
}

char* dest_name_for(const char* pattern, const char* found) {
  if (!has_wildcards(pattern)) return strdup(pattern);
  char *drive = nullptr, *dir = nullptr, *base = nullptr, *ext = nullptr;
  char *fbase = nullptr, *fext = nullptr;
  char* result = nullptr;
  if (path_split(pattern, &drive, &dir, &base, &ext) &&
      path_split(found, nullptr, nullptr, &fbase, &fext)) {
    char name[9], extension[5];
    fill_wildcards(base ? base : "", fbase ? fbase : "", name, sizeof name);
    fill_wildcards(ext ? ext : "", fext ? fext : "", extension, sizeof extension);
    result = path_merge(nullptr, drive, dir, name, extension);
  }
  for (char* s : {drive, dir, base, ext, fbase, fext}) free(s);
  return result;
}

int names_same_file(const char* a, const char* b) {
  // One file by its host identity; patterns, or a kernel without the call,
  // by their full names.
  if (!strpbrk(a, "*?") && !strpbrk(b, "*?")) {
    int same = dos_same_file(a, b);
    if (same >= 0 || dos_error() != DOSERR_INVALID_FUNCTION) return same;
  }
  HeapString ta = heap_string(dos_truename(a));
  HeapString tb = heap_string(ta ? dos_truename(b) : nullptr);
  return ta && tb ? strcmp(ta.get(), tb.get()) == 0 : -1;
}

namespace builtin {

int copy(char* args) {
  cs = CopyState{};
  int argc = 0, optcnt = 0;
  ArgList words(parse_command_args(args, copy_option, 0, &argc, &optcnt));
  if (!words) return ST_FAILED;
  // The list goes also when an Abort unwinds through the copy.
  struct ListOwner {
    ~ListOwner() { free_list(); }
  } list_owner;
  return run_copy(words.get(), argc);
}

}  // namespace builtin
