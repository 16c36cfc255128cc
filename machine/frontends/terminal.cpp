#include "machine/frontends/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "machine/bios/pc.h"
#include "machine/frontends/host_write.h"
#include "machine/frontends/run_machine.h"
#include "machine/machine.h"
#include "machine/text/cp437.h"

namespace machine {

namespace {

constexpr uint64_t kDrawEveryUs = 16000;
constexpr int kEscTimeoutMs = 25;
constexpr int kRewriteGap = 4;
// Attributes, scroll region (the cursor kept), cursor shape and visibility.
constexpr char kRestore[] = "\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[0 q\x1b[?25h";

// The terminal in raw mode, for restoring it from anywhere (signals, exit).
struct termios g_saved;
int g_fd = -1;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_resized = 0;

void on_winch(int) { g_resized = 1; }

// CGA colour numbers to ANSI ones (blue and red, cyan and brown swap).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w > 0) {
      s += w;
      n -= size_t(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

}  // namespace

void terminal_emergency_restore() {
  if (!g_raw) return;
  g_raw = 0;
  write_all(g_fd, kRestore, sizeof kRestore - 1);
  write_all(g_fd, "\r\n", 2);
  tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

TerminalFrontend::TerminalFrontend(Machine& m, int in_fd, int out_fd)
    : m_(m), in_fd_(in_fd), out_fd_(out_fd) {
  follow_window_size();
}

TerminalFrontend::~TerminalFrontend() { stop(); }

void TerminalFrontend::start() {
  if (started_) return;
  if (tcgetattr(in_fd_, &g_saved) == 0) {
    struct termios raw = g_saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_fd = in_fd_;
    g_raw = 1;
    tcsetattr(in_fd_, TCSAFLUSH, &raw);
    static bool registered = false;
    if (!registered) atexit(terminal_emergency_restore);
    registered = true;
  }
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  started_ = true;
  out_ += "\x1b[0m\x1b[H\x1b[2J";
  shown_.clear();
  m_.pc().video().keep_scrolled_off(true);
  draw();
}

// Leaves the terminal below the machine's screen with its settings back.
void TerminalFrontend::stop() {
  if (!started_) return;
  draw();
  started_ = false;
  m_.pc().video().keep_scrolled_off(false);
  const Video& v = m_.pc().video();
  Video::Pos cur = v.cursor(v.active_page());
  out_ += kRestore;
  move_to(cur.row, 0);
  if (cur.col > 0) out_ += "\r\n";
  write_out();
  signal(SIGWINCH, SIG_DFL);
  if (g_raw) {
    g_raw = 0;
    tcsetattr(g_fd, TCSAFLUSH, &g_saved);
  }
}

void TerminalFrontend::follow_window_size() {
  g_resized = 0;
  if (m_.pc().video().mode_set()) return;
  struct winsize ws {};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    m_.pc().set_screen_size(ws.ws_col, ws.ws_row);
  }
}

// --- input ------------------------------------------------------------------

void TerminalFrontend::read_input(int timeout_ms) {
  pollfd p{in_fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  uint8_t buf[1024];
  ssize_t n = read(in_fd_, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    power_off_with_status(m_, status_of_signal(SIGHUP));  // the terminal has gone
    return;
  }
  if (n > 0) decoder_.feed(buf, size_t(n));
  // An escape sequence cut short: its rest follows at once or never.
  if (decoder_.pending()) {
    pollfd more{in_fd_, POLLIN, 0};
    if (poll(&more, 1, kEscTimeoutMs) > 0) {
      n = read(in_fd_, buf, sizeof buf);
      if (n > 0) decoder_.feed(buf, size_t(n));
    }
  }
  // A resize signalled before these keys were typed is seen before them.
  if (g_resized) follow_window_size();
  while (auto k = decoder_.next(true)) {
    if (k->code == kHostKey) {
      power_off_with_status(m_, kStatusHostKey);
      return;
    }
    keys_.push_back(*k);
  }
}

// Typed keys go to the keyboard at once: it holds a good many while the
// BIOS queue is full, and the rest wait here.
void TerminalFrontend::deliver() {
  size_t given = 0;
  while (given < keys_.size() && m_.pc().type_key(keys_[given].code, keys_[given].mods)) ++given;
  keys_.erase(keys_.begin(), keys_.begin() + long(given));
}

void TerminalFrontend::poll_input(uint64_t timeout_us) {
  if (g_resized) follow_window_size();
  deliver();
  if (!m_.pc().keyboard_idle()) timeout_us = 0;
  read_input(int(timeout_us / 1000));
  deliver();
}

void TerminalFrontend::wait_us(Machine& m, uint64_t us) {
  refresh();
  uint64_t end = m.now_us() + us;
  for (uint64_t now = m.now_us(); now < end && !m.powered_off(); now = m.now_us()) {
    uint64_t left = end - now;
    if (left < 1000) {
      usleep(useconds_t(left));
      break;
    }
    read_input(int(std::min<uint64_t>(left / 1000, 50)));
    deliver();
    if (g_resized) follow_window_size();
  }
}

// --- sound ------------------------------------------------------------------

void TerminalFrontend::tone(uint32_t hz) {
  if (hz) bell();
}

void TerminalFrontend::bell() {
  out_ += '\a';
  write_out();
}

// --- drawing ------------------------------------------------------------------

void TerminalFrontend::changed() {
  uint64_t now = m_.now_us();
  if (now - last_draw_us_ >= kDrawEveryUs) {
    refresh();
    poll_input(0);
  } else if (started_ && m_.pc().video().scrolled_off() >= size_t(shown_rows_)) {
    // Fast output: what scrolled off goes out a screenful at a time.
    scroll_out();
    write_out();
  }
}

void TerminalFrontend::refresh() {
  if (g_resized) follow_window_size();
  draw();
}

void TerminalFrontend::move_to(int row, int col) {
  if (row == term_row_ && col == term_col_) return;
  char seq[40];
  snprintf(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
  out_ += seq;
  term_row_ = row;
  term_col_ = col;
}

void TerminalFrontend::set_attr(uint8_t attr) {
  if (attr == term_attr_) return;
  term_attr_ = attr;
  if (attr == 0x07) {
    out_ += "\x1b[0m";
    return;
  }
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  char seq[40];
  snprintf(seq, sizeof seq, "\x1b[0;%d;%d%sm", (fg & 8 ? 90 : 30) + kAnsi[fg & 7],
           40 + kAnsi[bg], attr & 0x80 ? ";5" : "");
  out_ += seq;
}

// Brings terminal row r to cells (width of them; blanks beyond), writing
// only what differs from what it shows.
void TerminalFrontend::draw_row(int r, const uint8_t* want, int width) {
  uint8_t* have = shown_.data() + size_t(r) * size_t(shown_cols_) * 2;
  if (width == shown_cols_ && memcmp(want, have, size_t(width) * 2) == 0) return;
  const uint8_t blank[2] = {' ', 0x07};
  auto wanted = [&](int c) { return c < width ? want + 2 * c : blank; };
  auto put = [&](int c) {
    const uint8_t* cell = wanted(c);
    move_to(r, c);
    set_attr(cell[1]);
    out_ += cp437::glyph_utf8(cell[0]);
    have[2 * c] = cell[0];
    have[2 * c + 1] = cell[1];
    term_col_ = c + 1 < shown_cols_ ? c + 1 : -1;
    if (term_col_ < 0) term_row_ = -1;
  };
  for (int c = 0; c < shown_cols_; ++c) {
    if (memcmp(wanted(c), have + 2 * c, 2) == 0) continue;
    // A few unchanged cells (the blank between two words) cost less
    // written again than jumped over.
    if (term_row_ == r && term_col_ >= 0 && term_col_ < c && c - term_col_ <= kRewriteGap) {
      for (int skipped = term_col_; skipped < c; ++skipped) put(skipped);
    }
    put(c);
  }
}

// The rows that scrolled off the machine's screen since the last drawing go
// to the terminal's scrollback: a screenful at a time, drawn on its top rows
// and pushed out with line feeds on its bottom row.
void TerminalFrontend::scroll_out() {
  Video& v = m_.pc().video();
  if (v.scrolled_off() == 0) return;
  std::deque<std::vector<uint8_t>> gone = v.take_scrolled_off();
  if (shown_.empty()) return;  // nothing shown yet that they could follow
  const int rows = shown_rows_;
  const size_t row_bytes = size_t(shown_cols_) * 2, bytes = shown_.size();
  while (!gone.empty()) {
    int n = int(std::min(gone.size(), size_t(rows)));
    for (int r = 0; r < n; ++r) {
      draw_row(r, gone.front().data(), int(gone.front().size() / 2));
      gone.pop_front();
    }
    set_attr(0x07);
    move_to(rows - 1, 0);
    out_.append(size_t(n), '\n');
    size_t shift = size_t(n) * row_bytes;
    memmove(shown_.data(), shown_.data() + shift, bytes - shift);
    for (size_t i = bytes - shift; i < bytes; i += 2) shown_[i] = ' ', shown_[i + 1] = 0x07;
  }
}

void TerminalFrontend::draw() {
  if (!started_) return;
  last_draw_us_ = m_.now_us();
  scroll_out();
  const Video& v = m_.pc().video();
  int cols = v.cols(), rows = v.rows();
  const uint8_t* cells = v.cells(v.active_page());
  size_t bytes = size_t(cols * rows * 2);
  if (shown_.size() != bytes || cols != shown_cols_ || rows != shown_rows_) {
    out_ += "\x1b[0m\x1b[2J";
    term_attr_ = 0x07;
    char region[40];
    snprintf(region, sizeof region, "\x1b[1;%dr", rows);
    out_ += region;
    term_row_ = term_col_ = -1;
    shown_.assign(bytes, 0);
    for (size_t i = 0; i < bytes; i += 2) shown_[i] = ' ', shown_[i + 1] = 0x07;
    shown_cols_ = cols;
    shown_rows_ = rows;
  }
  for (int r = 0; r < rows; ++r) draw_row(r, cells + r * cols * 2, cols);
  int state = !v.cursor_visible() ? 0 : v.cursor_block() ? 2 : 1;
  if (state) {
    Video::Pos cur = v.cursor(v.active_page());
    move_to(cur.row, cur.col);
  }
  if (state != cursor_state_) {
    out_ += state == 0 ? "\x1b[?25l" : state == 2 ? "\x1b[2 q\x1b[?25h" : "\x1b[4 q\x1b[?25h";
    cursor_state_ = state;
  }
  write_out();
}

void TerminalFrontend::write_out() {
  if (out_.empty()) return;
  // A terminal that takes nothing (stopped with XOFF) loses what comes after a power-off.
  write_patiently(out_fd_, out_.data(), out_.size(), [this] { return m_.powered_off(); });
  out_.clear();
}

}  // namespace machine
