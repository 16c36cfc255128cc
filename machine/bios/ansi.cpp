#include "machine/bios/ansi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "machine/bios/frontend.h"
#include "machine/bios/pc.h"

namespace machine {

namespace {
constexpr uint8_t kEsc = 0x1B;
// ANSI colour numbers 0-7 (black red green yellow blue magenta cyan white)
// as the PC's colour bits.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

void Ansi::write(const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = s[i];
    switch (state_) {
      case State::Text:
        if (c == kEsc) {
          flush();
          state_ = State::Escape;
        } else {
          text_ += char(c);
        }
        break;
      case State::Escape:
        if (c == '[') {
          seq_.clear();
          quote_ = 0;
          state_ = State::Sequence;
        } else {
          // A lone ESC is text, as is what follows it.
          text_ += char(kEsc);
          if (c != kEsc) {
            text_ += char(c);
            state_ = State::Text;
          } else {
            flush();
          }
        }
        break;
      case State::Sequence:
        if (quote_) {
          if (c == quote_) quote_ = 0;
          seq_ += char(c);
        } else if (c == '"' || c == '\'') {
          quote_ = char(c);
          seq_ += char(c);
        } else if (c >= 0x40 && c <= 0x7E) {
          state_ = State::Text;
          run(c);
        } else {
          seq_ += char(c);
        }
        if (state_ == State::Sequence && seq_.size() > kMaxSequence) state_ = State::Skip;
        break;
      case State::Skip:  // a sequence too long to keep is dropped up to its end
        if (c >= 0x40 && c <= 0x7E) state_ = State::Text;
        break;
    }
  }
  flush();
}

int Ansi::next_key() {
  if (typed_.empty()) {
    int k = pc_.next_key();
    if (k < 0) return k;
    uint8_t ch = uint8_t(k & 0xFF);
    auto def = keys_.find(ch ? ch : uint16_t(0x100 | (k >> 8)));
    if (def == keys_.end()) return k;
    type(def->second);
    if (typed_.empty()) return k;
  }
  int k = typed_.front();
  typed_.pop_front();
  return k;
}

// --- text -------------------------------------------------------------------

void Ansi::flush() {
  if (text_.empty()) return;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text_.data());
  if (wrap_) {
    pc_.console_out(s, text_.size(), attr_);
  } else {
    // Without wrap, text at the last column stays there.
    Video& v = pc_.video();
    for (size_t i = 0; i < text_.size(); ++i) {
      Video::Pos p = cursor();
      if (s[i] >= 0x20 && p.col == v.cols() - 1) {
        uint8_t* cell = v.cells(v.active_page()) + (p.row * v.cols() + p.col) * 2;
        cell[0] = s[i];
        cell[1] = attr_;
        pc_.frontend().output(s + i, 1);
      } else {
        pc_.console_out(s + i, 1, attr_);
      }
    }
    pc_.frontend().changed();
  }
  text_.clear();
}

// --- sequences -----------------------------------------------------------------

std::vector<int> Ansi::numbers(int fallback) const {
  std::vector<int> ps;
  size_t start = (!seq_.empty() && (seq_[0] == '=' || seq_[0] == '?')) ? 1 : 0;
  for (size_t i = start;; ++i) {
    size_t end = seq_.find(';', i);
    std::string part = seq_.substr(i, end == std::string::npos ? std::string::npos : end - i);
    int v = fallback;
    if (!part.empty() && part.size() <= 4 && std::all_of(part.begin(), part.end(), ::isdigit))
      v = std::stoi(part);
    ps.push_back(v);
    if (end == std::string::npos) break;
    i = end;
  }
  return ps;
}

void Ansi::run(uint8_t final) {
  std::vector<int> ps = numbers(0);
  int n = std::max(1, ps[0]);
  Video::Pos p = cursor();
  switch (final) {
    case 'H':
    case 'f':
      put_cursor(std::max(1, ps[0]) - 1, ps.size() > 1 ? std::max(1, ps[1]) - 1 : 0);
      break;
    case 'A': move(-n, 0); break;
    case 'B': move(n, 0); break;
    case 'C': move(0, n); break;
    case 'D': move(0, -n); break;
    case 's': saved_ = p; break;
    case 'u': put_cursor(saved_.row, saved_.col); break;
    case 'J': erase_display(ps[0]); break;
    case 'K':
      erase(p.row, ps[0] == 0 ? p.col : 0, ps[0] == 1 ? p.col : pc_.video().cols() - 1);
      break;
    case 'm': set_graphics(ps); break;
    case 'h': set_mode(ps[0], true); break;
    case 'l': set_mode(ps[0], false); break;
    case 'n':
      if (ps[0] == 6) {
        char report[32];
        std::snprintf(report, sizeof report, "\x1b[%d;%dR", p.row + 1, p.col + 1);
        type(report);
      }
      break;
    case 'p': redefine_key(); break;
    default: break;  // not a sequence of the driver: dropped
  }
  pc_.frontend().changed();
}

Video::Pos Ansi::cursor() const {
  Video& v = pc_.video();
  return v.cursor(v.active_page());
}

void Ansi::put_cursor(int row, int col) {
  Video& v = pc_.video();
  v.set_cursor(v.active_page(), std::clamp(row, 0, v.rows() - 1), std::clamp(col, 0, v.cols() - 1));
}

void Ansi::move(int drow, int dcol) {
  Video::Pos p = cursor();
  put_cursor(p.row + drow, p.col + dcol);
}

void Ansi::erase(int row, int from_col, int to_col) {
  Video& v = pc_.video();
  uint8_t* cell = v.cells(v.active_page()) + row * v.cols() * 2;
  for (int c = std::max(0, from_col); c <= std::min(to_col, v.cols() - 1); ++c) {
    cell[2 * c] = ' ';
    cell[2 * c + 1] = attr_;
  }
}

// 0: from the cursor to the end, 1: from the start to the cursor, 2: all,
// and the cursor goes home.
void Ansi::erase_display(int how) {
  Video& v = pc_.video();
  Video::Pos p = cursor();
  int last = v.cols() - 1;
  for (int r = 0; r < v.rows(); ++r) {
    if (how == 2 || (how == 0 && r > p.row) || (how == 1 && r < p.row)) erase(r, 0, last);
  }
  if (how == 0) erase(p.row, p.col, last);
  if (how == 1) erase(p.row, 0, p.col);
  if (how == 2) put_cursor(0, 0);
}

void Ansi::set_graphics(const std::vector<int>& ps) {
  for (int p : ps) {
    if (p == 0) attr_ = 0x07;
    else if (p == 1) attr_ |= 0x08;
    else if (p == 5) attr_ |= 0x80;
    else if (p == 7) attr_ = uint8_t((attr_ & 0x88) | (attr_ & 0x07) << 4 | (attr_ >> 4 & 0x07));
    else if (p == 8) attr_ = uint8_t((attr_ & 0xF0) | (attr_ >> 4 & 0x07));
    else if (p >= 30 && p <= 37) attr_ = uint8_t((attr_ & 0xF8) | kPcColour[p - 30]);
    else if (p >= 40 && p <= 47) attr_ = uint8_t((attr_ & 0x8F) | kPcColour[p - 40] << 4);
  }
}

// Mode 7 is line wrap; 0-3 are the text modes (40 or 80 columns); the
// graphics modes are not there and change nothing.
void Ansi::set_mode(int mode, bool on) {
  if (mode == 7) {
    wrap_ = on;
    return;
  }
  if (mode < 0 || mode > 3) return;
  Regs r;
  r.ax = uint16_t(mode);
  pc_.video().service(r);
}

// ESC [ key ; bytes p: the key is a character code, 0;scan for an extended
// key, or a quoted character; the bytes are codes and quoted strings. No
// bytes give the key back its own meaning.
void Ansi::redefine_key() {
  std::vector<std::string> items;  // "#n" numbers, "'text" strings
  std::string item;
  for (size_t i = 0; i <= seq_.size(); ++i) {
    if (i == seq_.size() || seq_[i] == ';') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else if (seq_[i] == '"' || seq_[i] == '\'') {
      size_t end = seq_.find(seq_[i], i + 1);
      if (end == std::string::npos) end = seq_.size();
      item = "'" + seq_.substr(i + 1, end - i - 1);
      i = end;
    } else if (std::isdigit(uint8_t(seq_[i])) && item.size() < 4) {
      if (item.empty()) item = "#";
      item += seq_[i];
    } else {
      return;  // not a redefinition the driver takes
    }
  }
  auto byte_of = [](const std::string& it) {
    return it[0] == '#' ? std::stoi(it.substr(1)) & 0xFF : (it.size() > 1 ? uint8_t(it[1]) : -1);
  };
  if (items.empty()) return;
  size_t rest = 1;
  int key = byte_of(items[0]);
  if (items[0] == "#0" && items.size() > 1 && items[1][0] == '#') {
    key = 0x100 | byte_of(items[1]);
    rest = 2;
  }
  if (key <= 0) return;
  std::string bytes;
  for (size_t i = rest; i < items.size(); ++i)
    bytes += items[i][0] == '#' ? std::string(1, char(byte_of(items[i]))) : items[i].substr(1);
  if (bytes.empty()) keys_.erase(uint16_t(key));
  else keys_[uint16_t(key)] = bytes;
}

// Queues bytes as keys: a 0 and the byte behind it are an extended key.
void Ansi::type(const std::string& bytes) {
  if (typed_.size() + bytes.size() > kMaxTyped) return;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = uint8_t(bytes[i]);
    if (b == 0 && i + 1 < bytes.size()) typed_.push_back(uint8_t(bytes[++i]) << 8);
    else typed_.push_back(b);
  }
}

}  // namespace machine
