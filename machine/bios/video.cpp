/*
 * Runs a text screen whose cells lie in the machine's own memory, so a program that writes there
 * directly and the services here work on the same bytes. Cursor positions, cursor shape and the
 * active page live in the BIOS data area and are read back on use; size and mode are members that
 * store_geometry() copies there. service() dispatches on AH to the methods above it. Text goes
 * through teletype(), which calls scroll() at the bottom row, and scroll() can save the rows it
 * pushes off.
 */
#include "machine/bios/video.h"

#include <algorithm>
#include <cstring>

#include "machine/bios/bda.h"

namespace machine {

namespace {
constexpr uint8_t kBlank = ' ';
constexpr uint8_t kNormalAttr = 0x07;
}  // namespace

Video::Video(Memory& mem) : mem_(mem) {
  reset(80, 25);
  install_adapter();
}

void Video::reset(int cols, int rows) {
  cols_ = std::clamp(cols, 1, kMaxSide);
  // The loop below gives up rows, not columns, until one page fits: 255 x 255 ends as 255 x 64,
  // which takes 32640 of the 32768 bytes.
  rows_ = std::clamp(rows, 1, kMaxSide);
  while (cols_ * rows_ * 2 > int(kBytes)) --rows_;
  store_geometry();
  // Blank cells, as a word pattern in one pass (the video memory lies in RAM).
  const uint16_t cell = uint16_t(kNormalAttr << 8 | kBlank);
  uint8_t* at = mem_.data() + kBase;
  for (uint32_t i = 0; i < kBytes; i += 2) std::memcpy(at + i, &cell, 2);
  for (int p = 0; p < 8; ++p) mem_.ww(bda::kSeg, uint16_t(bda::kCursorPos + 2 * p), 0);
  mem_.wb(bda::kSeg, bda::kActivePage, 0);
  mem_.ww(bda::kSeg, bda::kPageOffset, 0);
  set_shape(6, 7);
}

// Only page 0 survives. Its cells and cursor are copied out first because reset() blanks the whole
// video memory and zeroes the cursors. Going from 50 rows to 25 with the cursor on row 30 gives a
// skip of 6: old rows 6 to 30 become 0 to 24, and the cursor lands on row 24.
void Video::resize(int cols, int rows) {
  int old_cols = cols_, old_rows = rows_;
  Pos cur = cursor(0);
  uint8_t old[kBytes];
  std::memcpy(old, cells(0), size_t(old_cols * old_rows * 2));
  reset(cols, rows);
  // Keep the cursor's row on screen: drop rows from the top when it shrinks.
  int skip = std::max(0, cur.row - (rows_ - 1));
  for (int r = 0; r + skip < old_rows && r < rows_; ++r) {
    int n = std::min(old_cols, cols_);
    std::memcpy(cells(0) + r * cols_ * 2, old + (r + skip) * old_cols * 2, size_t(n * 2));
  }
  set_cursor(0, cur.row - skip, std::min(cur.col, cols_ - 1));
}

// Runs after cols_, rows_ and mode_ have their new values, since it only copies them out.
void Video::store_geometry() {
  mem_.wb(bda::kSeg, bda::kVideoMode, mode_);
  mem_.ww(bda::kSeg, bda::kColumns, uint16_t(cols_));
  mem_.wb(bda::kSeg, bda::kLastRow, uint8_t(rows_ - 1));
  mem_.ww(bda::kSeg, bda::kPageSize, uint16_t(page_size()));
  mem_.ww(bda::kSeg, bda::kCharHeight, 16);
  mem_.ww(bda::kSeg, bda::kCrtcPort, 0x3D4);
  mem_.wb(bda::kSeg, bda::kModeControl, 0x29);
}

uint32_t Video::page_size() const {
  uint32_t bytes = uint32_t(cols_ * rows_ * 2);
  // Rounds up to a multiple of 4 KiB: 80 x 25 needs 4000 bytes and takes 4096, giving 8 pages; 80
  // x 50 needs 8000 and takes 8192, giving 4.
  return std::min(kBytes, (bytes + 0xFFF) & ~0xFFFu);
}

int Video::pages() const { return std::clamp(int(kBytes / page_size()), 1, 8); }

int Video::active_page() const {
  // The byte is in memory that programs can write, so it is held to a page that exists.
  return std::min(int(mem_.rb(bda::kSeg, bda::kActivePage)), pages() - 1);
}

const uint8_t* Video::cells(int page) const {
  return mem_.data() + kBase + uint32_t(std::clamp(page, 0, pages() - 1)) * page_size();
}
uint8_t* Video::cells(int page) {
  return mem_.data() + kBase + uint32_t(std::clamp(page, 0, pages() - 1)) * page_size();
}

Video::Pos Video::cursor(int page) const {
  uint16_t off = uint16_t(bda::kCursorPos + 2 * std::clamp(page, 0, 7));
  int col = mem_.rb(bda::kSeg, off), row = mem_.rb(bda::kSeg, uint16_t(off + 1));
  return {std::min(row, rows_ - 1), std::min(col, cols_ - 1)};
}

// Stores the position unclamped, column in the low byte and row in the high one. cursor() clamps
// when it reads, while cursor_visible() looks at the raw bytes, so a position off the screen hides
// the cursor.
void Video::set_cursor(int page, int row, int col) {
  uint16_t off = uint16_t(bda::kCursorPos + 2 * std::clamp(page, 0, 7));
  mem_.wb(bda::kSeg, off, uint8_t(col));
  mem_.wb(bda::kSeg, uint16_t(off + 1), uint8_t(row));
}

bool Video::cursor_visible() const {
  uint16_t off = uint16_t(bda::kCursorPos + 2 * active_page());
  bool on_screen = mem_.rb(bda::kSeg, off) < cols_ && mem_.rb(bda::kSeg, off + 1) < rows_;
  return on_screen && !(mem_.rb(bda::kSeg, bda::kCursorStart) & 0x20);
}

bool Video::cursor_block() const { return (mem_.rb(bda::kSeg, bda::kCursorStart) & 0x1F) <= 4; }

void Video::set_shape(uint8_t start, uint8_t end) {
  mem_.wb(bda::kSeg, bda::kCursorStart, start);
  mem_.wb(bda::kSeg, bda::kCursorEnd, end);
}

int Video::teletype(const uint8_t* s, size_t n, bool expand_tabs, int attr) {
  int page = active_page(), bells = 0;
  Pos p = cursor(page);
  uint8_t* cell = cells(page);
  auto next_row = [&] {
    if (++p.row < rows_) return;
    // The new bottom row takes its colour from the old bottom row at the cursor's column, which is
    // column 0 after a wrap. This local attr hides the parameter, which may be -1.
    uint8_t attr = cell[((rows_ - 1) * cols_ + p.col) * 2 + 1];
    scroll(true, 1, 0, 0, rows_ - 1, cols_ - 1, attr, page);
    p.row = rows_ - 1;
  };
  auto draw = [&](uint8_t c) {
    cell[(p.row * cols_ + p.col) * 2] = c;
    if (attr >= 0) cell[(p.row * cols_ + p.col) * 2 + 1] = uint8_t(attr);
    // The wrap comes at once, not with the next character, so drawing in the bottom right cell
    // scrolls the screen.
    if (++p.col == cols_) {
      p.col = 0;
      next_row();
    }
  };
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = s[i];
    switch (c) {
      case 0x07:
        ++bells;
        break;
      case 0x08:
        if (p.col > 0) --p.col;
        break;
      case 0x0D:
        p.col = 0;
        break;
      case 0x0A:
        next_row();
        break;
      case 0x09:
        if (expand_tabs) {
          // Draws at least one space: from column 5 three, from column 8 eight. A wrap sets the
          // column to 0, which also ends the loop.
          do draw(' ');
          while (p.col % 8);
          break;
        }
        [[fallthrough]];
      default:
        draw(c);
    }
  }
  set_cursor(page, p.row, p.col);
  return bells;
}

void Video::scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr,
                   int page) {
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, cols_ - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1, width = right - left + 1;
  // A count of 0, or one larger than the window, blanks the whole window.
  if (lines <= 0 || lines > height) lines = height;
  uint8_t* cell = cells(page);
  auto row_at = [&](int r) { return cell + (r * cols_ + left) * 2; };
  bool whole = top == 0 && left == 0 && bottom == rows_ - 1 && right == cols_ - 1;
  if (keep_scrolled_off_ && up && whole && lines < height && page == active_page()) {
    // Rows must be saved before the move below overwrites them.
    for (int i = 0; i < lines; ++i) {
      if (scrolled_off_.size() == kMaxScrolledOff) scrolled_off_.pop_front();
      scrolled_off_.emplace_back(row_at(i), row_at(i) + width * 2);
    }
  }
  for (int i = 0; i < height - lines; ++i) {
    // Copying starts at the edge the text moves towards, so no source row is overwritten before it
    // has been read.
    int dst = up ? top + i : bottom - i;
    int src = up ? dst + lines : dst - lines;
    std::memmove(row_at(dst), row_at(src), size_t(width * 2));
  }
  for (int i = 0; i < lines; ++i) {
    uint8_t* row = row_at(up ? bottom - i : top + i);
    for (int x = 0; x < width; ++x) {
      row[2 * x] = kBlank;
      row[2 * x + 1] = attr;
    }
  }
}

void Video::keep_scrolled_off(bool on) {
  keep_scrolled_off_ = on;
  if (!on) scrolled_off_.clear();
}

std::deque<std::vector<uint8_t>> Video::take_scrolled_off() {
  std::deque<std::vector<uint8_t>> rows;
  rows.swap(scrolled_off_);
  return rows;
}

void Video::write_cells(int page, uint8_t ch, uint8_t attr, bool with_attr, int count) {
  Pos p = cursor(page);
  uint8_t* cell = cells(page);
  // The run continues over row ends but stops at the end of the page, and the cursor stays put. At
  // row 24, column 70 of an 80 x 25 screen, a count of 20 writes 10 cells.
  int at = p.row * cols_ + p.col, end = std::min(at + count, cols_ * rows_);
  for (; at < end; ++at) {
    cell[at * 2] = ch;
    if (with_attr) cell[at * 2 + 1] = attr;
  }
}

bool Video::service(Regs& r) {
  switch (r.ah()) {
    case 0x00: {  // set mode: text modes only; bit 7 keeps the screen
      uint8_t mode = r.al() & 0x7F;
      // Modes above 7 fall back to mode 3. mode_ is set before the resize or reset, which stores
      // it in the BIOS data area.
      mode_ = mode <= 7 ? mode : 3;
      int cols = mode_ <= 1 ? 40 : 80;
      mode_set_ = true;
      if (r.al() & 0x80) resize(cols, 25);
      else reset(cols, 25);
      break;
    }
    case 0x01:
      set_shape(r.ch(), r.cl());
      break;
    case 0x02:
      set_cursor(r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
      uint16_t off = uint16_t(bda::kCursorPos + 2 * (r.bh() & 7));
      r.dx = mem_.rw(bda::kSeg, off);
      r.set_ch(mem_.rb(bda::kSeg, bda::kCursorStart));
      r.set_cl(mem_.rb(bda::kSeg, bda::kCursorEnd));
      break;
    }
    case 0x05:
      // A page that does not exist at the current size is ignored, leaving the active page as it
      // was.
      if (r.al() < pages()) {
        mem_.wb(bda::kSeg, bda::kActivePage, r.al());
        mem_.ww(bda::kSeg, bda::kPageOffset, uint16_t(r.al() * page_size()));
      }
      break;
    case 0x06:
    case 0x07:
      scroll(r.ah() == 0x06, r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh(), active_page());
      break;
    case 0x08: {
      Pos p = cursor(r.bh());
      const uint8_t* cell = cells(r.bh()) + (p.row * cols_ + p.col) * 2;
      r.ax = uint16_t(cell[1] << 8 | cell[0]);
      break;
    }
    case 0x09:
    case 0x0A:
      write_cells(r.bh(), r.al(), r.bl(), r.ah() == 0x09, r.cx);
      break;
    case 0x0E: {
      uint8_t c = r.al();
      // Tabs are not expanded here, so 09h is drawn as a character.
      return teletype(&c, 1, false) > 0;
    }
    case 0x0F:
      r.set_al(mode_);
      r.set_ah(uint8_t(cols_));
      r.set_bh(uint8_t(active_page()));
      break;
    case 0x11:  // font information: rows and character height
      if (r.al() == 0x30) {
        r.cx = 16;
        r.set_dl(uint8_t(rows_ - 1));
      }
      break;
    case 0x12:
      alternate_select(r);
      break;
    case 0x1A:
      display_combination(r);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace machine
