// BIOS video: a colour text screen in memory at B800:0000 (cells of character
// and attribute, pages of the current size) with the INT 10h services.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/cpu/regs.h"
#include "machine/memory/memory.h"

namespace machine {

class Video {
 public:
  static constexpr uint16_t kSeg = 0xB800;
  static constexpr uint32_t kBase = 0xB8000;
  static constexpr uint32_t kBytes = 0x8000;  // B800h-BFFFh
  static constexpr int kMaxSide = 255;

  explicit Video(Memory& mem);

  // Sets the text screen to cols x rows (clamped so a page fits the video
  // memory) and clears it. resize() keeps what fits and the cursor's row.
  void reset(int cols, int rows);
  void resize(int cols, int rows);

  int cols() const { return cols_; }
  // A program has set a video mode: the mode's own size holds from then on,
  // whatever the host window.
  bool mode_set() const { return mode_set_; }
  int rows() const { return rows_; }
  int active_page() const;
  // Cells of a page: cols * rows pairs of character and attribute.
  const uint8_t* cells(int page) const;
  uint8_t* cells(int page);

  struct Pos { int row, col; };
  Pos cursor(int page) const;  // clamped to the screen
  void set_cursor(int page, int row, int col);
  bool cursor_visible() const;
  bool cursor_block() const;

  // Teletype output: BEL is left to the caller (the count is returned), BS,
  // CR and LF move the cursor, TAB moves to the next multiple of 8 when
  // expanded, anything else is drawn; the cursor wraps from the last column
  // and the screen scrolls at the bottom row. With attr >= 0 the cells drawn
  // get that attribute, else they keep theirs.
  int teletype(const uint8_t* s, size_t n, bool expand_tabs, int attr = -1);

  void scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr,
              int page);

  // Rows that whole-screen scroll-ups of the active page (teletype line
  // feeds at the bottom, INT 10h 06h over the whole screen) pushed off the
  // top, oldest first, kept for a terminal's scrollback until taken. Off
  // until asked for; beyond kMaxScrolledOff rows the oldest are dropped.
  // Window scrolls, clears and mode sets keep nothing.
  static constexpr size_t kMaxScrolledOff = 4096;
  void keep_scrolled_off(bool on);
  size_t scrolled_off() const { return scrolled_off_.size(); }
  // Each row is its cells (character, attribute pairs) at its width then.
  std::deque<std::vector<uint8_t>> take_scrolled_off();

  // INT 10h. Returns true when the call rang the bell (teletype BEL).
  bool service(Regs& r);

 private:
  int pages() const;
  uint32_t page_size() const;
  void write_cells(int page, uint8_t ch, uint8_t attr, bool with_attr, int count);
  void set_shape(uint8_t start, uint8_t end);
  void store_geometry();
  // The adapter queries (video_adapter.cpp).
  void install_adapter();
  void alternate_select(Regs& r);
  void display_combination(Regs& r);
  void set_vga_flag(uint8_t bit, bool on);

  Memory& mem_;
  int cols_ = 80;
  int rows_ = 25;
  uint8_t mode_ = 3;
  bool mode_set_ = false;
  uint16_t display_codes_ = 0x0008;  // VGA with a colour display, no alternate
  bool keep_scrolled_off_ = false;
  std::deque<std::vector<uint8_t>> scrolled_off_;
};

}  // namespace machine
