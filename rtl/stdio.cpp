/*
 * Implements buffered streams with text translation on top of the handle calls. Input runs from
 * read through fill into the 512-byte buffer and out by fgetc or fgetline; output runs through
 * put_text and raw_write into the same buffer and leaves by flush_writes. One buffer serves both
 * directions, so the state field says which holds it, and switching means flushing writes or
 * dropping read-ahead first. Streams live in a fixed table whose first three slots are the
 * standard ones.
 */
#include "rtl/stdio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/dosapi.h"
#include "dos/session_state.h"
#include "rtl/format.h"
#include "rtl/io.h"

namespace rtl {

// A stream without its buffer: what a fresh stream starts from (the buffer's
// bytes only count up to len or pos, so it is not cleared).
struct StreamState {
  int fd = -1;
  bool text = true;
  bool can_read = false, can_write = false;
  bool direct = false;  // standard stream: nothing is held back
  bool eof = false, err = false;
  bool in_use = false;
  // IDLE: the buffer holds nothing. READING: bytes pos to len are still unread. WRITING: bytes 0
  // to pos wait to go out and len stays 0.
  enum { IDLE, READING, WRITING } state = IDLE;
  long buf_pos = 0;  // file position of buf[0]
  size_t len = 0, pos = 0;
};

struct Stream : StreamState {
  uint8_t buf[512];
};

namespace {

constexpr int kMaxStreams = 20;

struct StreamTable {
  Stream slots[kMaxStreams];
  StreamTable() {
    for (int fd = 0; fd < 3; ++fd) {
      Stream& s = slots[fd];
      s.fd = fd;
      s.in_use = true;
      s.direct = true;
      s.can_read = fd == 0;
      s.can_write = fd != 0;
    }
  }
};
// A shell's streams are its own: the handles under them are its process's,
// and DOS closes them when the process ends.
StreamTable table;
SESSION_STATE(table);

// Later letters win, so "rbt" is text; unknown ones are skipped. s gets only the text and access
// fields.
bool parse_mode(const char* mode, unsigned& flags, StreamState& s) {
  switch (mode[0]) {
    case 'r': flags = OF_RDONLY; s.can_read = true; break;
    case 'w': flags = OF_WRONLY | OF_CREAT | OF_TRUNC; s.can_write = true; break;
    case 'a': flags = OF_WRONLY | OF_CREAT | OF_APPEND; s.can_write = true; break;
    default: return false;
  }
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') {
      // Only the access bits change, so "w+" still creates and cuts, and "r+" still needs an
      // existing file.
      flags = (flags & ~OF_ACCMODE) | OF_RDWR;
      s.can_read = s.can_write = true;
    } else if (*p == 'b') {
      s.text = false;
    } else if (*p == 't') {
      s.text = true;
    }
  }
  return true;
}

// Slots 0 to 2 are not handed out. The slot comes back marked as taken, so a caller that then
// fails must clear in_use.
Stream* new_stream() {
  for (int i = 3; i < kMaxStreams; ++i) {
    if (!table.slots[i].in_use) {
      static_cast<StreamState&>(table.slots[i]) = StreamState{};
      table.slots[i].in_use = true;
      return &table.slots[i];
    }
  }
  set_last_error(4);  // too many open files
  return nullptr;
}

bool flush_writes(Stream* f) {
  if (f->state != Stream::WRITING) return true;
  size_t n = f->pos;
  // Reset before the write: bytes that fail to go out are dropped, not tried again by the next
  // flush.
  f->state = Stream::IDLE;
  f->pos = f->len = 0;
  if (n == 0) return true;
  long w = write(f->fd, f->buf, n);
  f->buf_pos += w > 0 ? w : 0;
  if (w != long(n)) {
    f->err = true;
    return false;
  }
  return true;
}

// Drops read-ahead and moves the DOS position back to where the reader is.
void drop_reads(Stream* f) {
  if (f->state != Stream::READING) return;
  long here = f->buf_pos + long(f->pos);
  // With 512 bytes read from position 0 and 100 taken, DOS stands at 512 and goes back to 100. A
  // used-up buffer needs no seek.
  if (f->pos != f->len) lseek(f->fd, here, SEEK_SET_);
  f->buf_pos = here;
  f->state = Stream::IDLE;
  f->pos = f->len = 0;
}

bool fill(Stream* f) {
  if (!f->can_read) {
    f->err = true;
    return false;
  }
  if (f->state == Stream::WRITING && !flush_writes(f)) return false;
  // Steps over the old buffer, of which every byte has been taken by now.
  if (f->state == Stream::READING) f->buf_pos += long(f->len);
  f->state = Stream::READING;
  f->pos = f->len = 0;
  size_t want = f->direct ? 1 : sizeof f->buf;
  long got = read(f->fd, f->buf, want);
  if (got < 0) {
    f->err = true;
    return false;
  }
  if (got == 0) {
    f->eof = true;
    return false;
  }
  f->len = size_t(got);
  return true;
}

// Next raw byte, or -1.
int raw_getc(Stream* f) {
  // End of file sticks: no read is tried until clearerr or fseek lifts the flag.
  if (f->eof) return -1;
  if ((f->state != Stream::READING || f->pos == f->len) && !fill(f)) return -1;
  return f->buf[f->pos++];
}

// Writes bytes as they are (text translation already done).
bool raw_write(Stream* f, const uint8_t* p, size_t n) {
  if (!f->can_write) {
    f->err = true;
    return false;
  }
  if (f->direct) {
    if (write(f->fd, p, n) != long(n)) {
      f->err = true;
      return false;
    }
    return true;
  }
  // Without this the new bytes would land behind the read-ahead instead of at the reader's
  // position.
  drop_reads(f);
  f->state = Stream::WRITING;
  while (n) {
    size_t room = sizeof f->buf - f->pos;
    size_t k = n < room ? n : room;
    std::memcpy(f->buf + f->pos, p, k);
    f->pos += k;
    p += k;
    n -= k;
    if (f->pos == sizeof f->buf && !flush_writes(f)) return false;
    // flush_writes left the stream IDLE; what follows in the buffer must be flushed too.
    f->state = Stream::WRITING;
  }
  return true;
}

bool put_text(Stream* f, const char* s, size_t n) {
  if (!f->text) return raw_write(f, reinterpret_cast<const uint8_t*>(s), n);
  std::string out;
  out.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\n') out += '\r';
    out += s[i];
  }
  return raw_write(f, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

}  // namespace

Stream* const std_in = &table.slots[0];
Stream* const std_out = &table.slots[1];
Stream* const std_err = &table.slots[2];

Stream* fopen(const char* name, const char* mode) {
  StreamState probe;
  unsigned flags = 0;
  if (!name || !mode || !parse_mode(mode, flags, probe)) {
    set_last_error(1);
    return nullptr;
  }
  // The slot is taken before the file is opened, so a full table cannot leave a file created or
  // cut.
  Stream* f = new_stream();
  if (!f) return nullptr;
  int fd = open(name, flags);
  if (fd < 0) {
    f->in_use = false;
    return nullptr;
  }
  f->fd = fd;
  f->text = probe.text;
  f->can_read = probe.can_read;
  f->can_write = probe.can_write;
  // open moved to the end, so buffer positions must start there, not at 0.
  if (flags & OF_APPEND) f->buf_pos = lseek(fd, 0, SEEK_CUR_);
  return f;
}

// Wraps an open handle; the mode only sets the stream's rights and translation, and nothing is
// opened, cut or moved.
Stream* fdopen(int fd, const char* mode) {
  StreamState probe;
  unsigned flags = 0;
  if (fd < 0 || !mode || !parse_mode(mode, flags, probe)) {
    set_last_error(1);
    return nullptr;
  }
  Stream* f = new_stream();
  if (!f) return nullptr;
  f->fd = fd;
  f->text = probe.text;
  f->can_read = probe.can_read;
  f->can_write = probe.can_write;
  long here = lseek(fd, 0, SEEK_CUR_);
  // A handle that cannot seek counts from 0.
  f->buf_pos = here > 0 ? here : 0;
  return f;
}

int fclose(Stream* f) {
  if (!f || !f->in_use) return EOF_;
  bool ok = flush_writes(f);
  // A standard stream keeps its handle and its slot.
  if (f->direct) return ok ? 0 : EOF_;
  // close stands first so that it runs even when the flush failed.
  ok = close(f->fd) == 0 && ok;
  f->in_use = false;
  f->fd = -1;
  return ok ? 0 : EOF_;
}

void fabandon(Stream* f) {
  if (!f || !f->in_use || f->direct) return;
  close(f->fd);
  f->in_use = false;
  f->fd = -1;
}

int fileno(Stream* f) { return f ? f->fd : -1; }

int fgetc(Stream* f) {
  for (;;) {
    int c = raw_getc(f);
    if (c < 0 || !f->text) return c;
    if (c == '\r') continue;
    if (c == 0x1A) {
      // Ctrl-Z ends a text file; the reader stays in front of it.
      --f->pos;
      // Stepped back and marked, so ftell gives the Ctrl-Z's own position and later reads end at
      // once.
      f->eof = true;
      return EOF_;
    }
    return c;
  }
}

size_t fgetline(char* buf, size_t n, Stream* f) {
  if (n == 0) return 0;
  size_t k = 0;
  // fgetc's rules, a run of the buffer at a time.
  while (k + 1 < n && !f->eof) {
    if ((f->state != Stream::READING || f->pos == f->len) && !fill(f)) break;
    const uint8_t* from = f->buf + f->pos;
    // The limit counts raw bytes here; CRs dropped below free room again, and the loop goes on to
    // fill it.
    size_t run = std::min(f->len - f->pos, n - 1 - k);
    auto* nl = static_cast<const uint8_t*>(std::memchr(from, '\n', run));
    if (nl) run = size_t(nl - from) + 1;
    bool ctrl_z = false;
    if (f->text) {
      if (auto* z = static_cast<const uint8_t*>(std::memchr(from, 0x1A, run))) {
        run = size_t(z - from);  // the reader stays in front of it
        ctrl_z = true;
        nl = nullptr;
      }
    }
    f->pos += run;
    // The run without its CRs in text mode.
    const uint8_t* end = from + run;
    while (from < end) {
      // Copies the stretches between CRs: `a` CR CR LF gives the `a`, an empty stretch and the LF.
      auto* cr = f->text ? static_cast<const uint8_t*>(std::memchr(from, '\r', size_t(end - from)))
                         : nullptr;
      const uint8_t* stop = cr ? cr : end;
      std::memcpy(buf + k, from, size_t(stop - from));
      k += size_t(stop - from);
      from = cr ? cr + 1 : end;
    }
    if (ctrl_z) f->eof = true;
    if (nl) break;
  }
  buf[k] = 0;
  return k;
}

char* fgets(char* buf, int n, Stream* f) {
  if (n <= 0) return nullptr;
  size_t i = fgetline(buf, size_t(n), f);
  if (i == 0 || f->err) return nullptr;
  return buf;
}

size_t fread(void* buf, size_t size, size_t count, Stream* f) {
  size_t total = size * count;
  if (!total) return 0;
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < total) {
    int c = fgetc(f);
    if (c < 0) break;
    p[done++] = uint8_t(c);
  }
  // Whole elements only: 10 bytes at size 4 give 2, though all 10 were taken.
  return done / size;
}

int fputc(int c, Stream* f) {
  char ch = char(c);
  // The mask keeps a written 0xFF from looking like EOF_.
  return put_text(f, &ch, 1) ? (c & 0xFF) : EOF_;
}

int fputs(const char* s, Stream* f) { return put_text(f, s, std::strlen(s)) ? 0 : EOF_; }

size_t fwrite(const void* buf, size_t size, size_t count, Stream* f) {
  size_t total = size * count;
  if (!total) return 0;
  // All or nothing: a failed write reports 0 even if some bytes went out.
  return put_text(f, static_cast<const char*>(buf), total) ? count : 0;
}

long ftell(Stream* f) {
  // With nothing buffered, a standard stream asks DOS, since its raw writes do not move buf_pos.
  if (f->state == Stream::IDLE && f->direct) return lseek(f->fd, 0, SEEK_CUR_);
  return f->buf_pos + long(f->pos);
}

int fseek(Stream* f, long offset, int whence) {
  if (!flush_writes(f)) return -1;
  if (whence == SEEK_CUR_) {
    // Must come before the reset below: DOS stands behind the read-ahead, so the reader's position
    // is known only from buf_pos and pos.
    offset += ftell(f);
    whence = SEEK_SET_;
  }
  f->state = Stream::IDLE;
  f->pos = f->len = 0;
  long at = lseek(f->fd, offset, whence);
  if (at < 0) return -1;
  f->buf_pos = at;
  f->eof = false;
  return 0;
}

int feof(Stream* f) { return f->eof; }
int ferror(Stream* f) { return f->err; }
void clearerr(Stream* f) { f->eof = f->err = false; }
void set_eof(Stream* f) { f->eof = true; }

int fflush(Stream* f) {
  if (!f) {
    flushall();
    return 0;
  }
  if (f->state == Stream::WRITING) return flush_writes(f) ? 0 : EOF_;
  // On the reading side a flush gives back the read-ahead, so DOS stands where the reader is.
  drop_reads(f);
  return 0;
}

void flushall() {
  for (Stream& s : table.slots)
    if (s.in_use) fflush(&s);
}

void fcloseall() {
  for (int i = 3; i < kMaxStreams; ++i)
    if (table.slots[i].in_use) fclose(&table.slots[i]);
}

int vfprintf(Stream* f, const char* fmt, va_list ap) {
  std::string out;
  vformat(out, fmt, ap);
  // Returns the characters formatted, not counting the CRs added: "x\n" gives 2 and sends 3 bytes
  // in text mode.
  return put_text(f, out.data(), out.size()) ? int(out.size()) : -1;
}

int fprintf(Stream* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(f, fmt, ap);
  va_end(ap);
  return n;
}

int vprintf(const char* fmt, va_list ap) { return vfprintf(std_out, fmt, ap); }

int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(std_out, fmt, ap);
  va_end(ap);
  return n;
}

int vsnprintf(char* buf, size_t n, const char* fmt, va_list ap) {
  std::string out;
  vformat(out, fmt, ap);
  if (n) {
    // Cut to n - 1 characters, yet the full length is returned, so a result >= n tells of a cut.
    size_t k = out.size() < n - 1 ? out.size() : n - 1;
    std::memcpy(buf, out.data(), k);
    buf[k] = 0;
  }
  return int(out.size());
}

int snprintf(char* buf, size_t n, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vsnprintf(buf, n, fmt, ap);
  va_end(ap);
  return r;
}

// No limit is known here: buf must hold the whole text and its NUL.
int vsprintf(char* buf, const char* fmt, va_list ap) {
  std::string out;
  vformat(out, fmt, ap);
  std::memcpy(buf, out.c_str(), out.size() + 1);
  return int(out.size());
}

int sprintf(char* buf, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vsprintf(buf, fmt, ap);
  va_end(ap);
  return r;
}

int puts(const char* s) {
  if (fputs(s, std_out) < 0) return EOF_;
  return fputc('\n', std_out) < 0 ? EOF_ : 0;
}

int putchar(int c) { return fputc(c, std_out); }

const char* strerror(int doserr) {
  switch (doserr) {
    case DOSERR_INVALID_FUNCTION: return "Invalid argument";
    case DOSERR_FILE_NOT_FOUND:
    case DOSERR_PATH_NOT_FOUND:
    case DOSERR_NO_MORE_FILES: return "No such file or directory";
    case DOSERR_TOO_MANY_OPEN: return "Too many open files";
    case DOSERR_ACCESS_DENIED:
    case DOSERR_CURRENT_DIR: return "Permission denied";
    case DOSERR_BAD_HANDLE: return "Bad file number";
    case DOSERR_BAD_DRIVE: return "Cross-device link";
    case DOSERR_NOT_SAME_DEVICE: return "Not same device";
    default: return "Unknown error";
  }
}

void report_error(const char* name, int doserr) {
  fprintf(std_err, "%s: %s\n", name ? name : "", strerror(doserr));
}

void perror(const char* name) { report_error(name, last_error()); }

}  // namespace rtl
