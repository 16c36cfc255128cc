#include "input/cmdinput.h"

#include <cstring>

#include "dos/console.h"
#include "dos/input_end.h"
#include "input/filecomp.h"
#include "input/history.h"
#include "input/prompt.h"
#include "rtl/stdio.h"
#include "shell/misc.h"
#include "shell/shell.h"

namespace {

// Key codes: characters as they are, extended keys 256 + scan code.
enum : int {
  kCtrlC = 3, kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27,
  kHome = 256 + 0x47, kUp = 256 + 0x48, kLeft = 256 + 0x4B, kRight = 256 + 0x4D,
  kEnd = 256 + 0x4F, kDown = 256 + 0x50, kIns = 256 + 0x52, kDel = 256 + 0x53,
};

void put(const char* s, int n) {
  if (n > 0) rtl::fwrite(s, 1, size_t(n), rtl::std_out);
}

void put_blanks(int n) {
  char blanks[64];
  memset(blanks, ' ', sizeof blanks);
  for (; n > 0; n -= int(sizeof blanks)) put(blanks, n < int(sizeof blanks) ? n : int(sizeof blanks));
}

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The text as it lies on the screen. Character i sits at a linear cell
// counted from the top left; the start row goes above row 1 when output
// has scrolled the beginning of a long text off the screen.
struct Editor {
  char* buf;
  int size;
  int index = 0, length = 0;
  bool insert = true;
  int start_col = 1, start_row = 1;
  int cols = 80;

  Editor(char* b, int s) : buf(b), size(s) {}

  int max_length() const { return size > 2 ? size - 2 : 0; }

  void take_start() {
    cursor_get(&start_col, &start_row);
    cols = screen_columns() > 0 ? screen_columns() : 1;
  }

  int cell(int i) const { return (start_row - 1) * cols + (start_col - 1) + i; }

  // The cursor onto character i, or as near as the screen (which may have
  // changed size meanwhile) allows.
  void place(int i) {
    int c = cell(i);
    int row = floor_div(c, cols) + 1, col = c - (row - 1) * cols + 1;
    if (row < 1) row = col = 1;
    int last_row = screen_last_row() + 1, last_col = screen_columns();
    if (row > last_row) row = last_row, col = last_col;
    if (col > last_col) col = last_col;
    cursor_set(col, row);
  }

  // Writes n characters of the text from `from` and then `blanks` blanks,
  // from the cursor, which stands on character `from`. What lies above the
  // screen is not written; the start follows when the output scrolls.
  void draw(int from, int n, int blanks) {
    int hidden = -cell(from);
    if (hidden > 0) {
      int skip_text = hidden < n ? hidden : n;
      from += skip_text;
      n -= skip_text;
      blanks -= hidden - skip_text;
      if (n <= 0 && blanks <= 0) return;
      cursor_set(1, 1);
    }
    int expected_end = cell(from) + n + (blanks > 0 ? blanks : 0);
    put(buf + from, n);
    put_blanks(blanks);
    int x, y;
    cursor_get(&x, &y);
    int scrolled = floor_div(expected_end - ((y - 1) * cols + (x - 1)), cols);
    if (scrolled > 0) start_row -= scrolled;
  }

  void clear() {
    place(0);
    draw(0, 0, length);
    memset(buf, 0, size_t(size));
    place(0);
    index = length = 0;
  }

  void backspace() {
    if (index == 0) return;
    if (index == length) {
      int x, y;
      cursor_get(&x, &y);
      buf[--length] = 0;
      --index;
      if (x != 1) {
        put("\b \b", 3);
      } else {
        place(index);
        draw(index, 0, 1);
        place(index);
      }
      return;
    }
    memmove(buf + index - 1, buf + index, size_t(length - index));
    buf[--length] = 0;
    --index;
    place(index);
    draw(index, length - index, 1);
    place(index);
  }

  void del() {
    if (index >= length) return;
    memmove(buf + index, buf + index + 1, size_t(length - index - 1));
    buf[--length] = 0;
    draw(index, length - index, 1);
    place(index);
  }

  void character(int c) {
    if (length >= max_length()) {
      sound_beep();
      return;
    }
    if (insert && index < length) {
      memmove(buf + index + 1, buf + index, size_t(length - index));
      buf[index] = char(c);
      ++length;
      draw(index, length - index, 0);
      place(++index);
      return;
    }
    if (index == length) ++length;
    buf[index] = char(c);
    draw(index, 1, 0);
    ++index;
  }

  void recall(int16_t direction) {
    clear();
    history_access(direction, buf, size);
    index = length = int(strlen(buf));
    draw(0, length, 0);
  }

  void tab(int previous_key) {
    if (index != length) {
      sound_beep();
      return;
    }
    if (previous_key != kTab) {
      int old = length;
      index = length = tab_complete(buf, length, size);
      place(0);
      // A shorter completion leaves characters behind: blank them.
      draw(0, length, old > length ? old - length : 0);
      if (old > length) place(length);
    } else if (filename_list(buf, length)) {
      show_prompt();
      take_start();
      draw(0, length, 0);
    }
  }

  void ctrl_c() {
    clear();
    if (echo_flag) return;
    echo_flag = 1;
    show_prompt();
    take_start();
  }

  // Handles one key; false once the line is complete.
  bool handle(int key, int previous_key) {
    switch (key) {
      case kEnter:
        if (length > 0) history_access(0, buf, size);
        place(length);
        rtl::printf("\n");
        return false;
      case kEsc: clear(); break;
      case kCtrlC: ctrl_c(); break;
      case kBackspace: backspace(); break;
      case kTab: tab(previous_key); break;
      case kHome:
        if (index > 0) place(index = 0);
        break;
      case kUp: recall(-1); break;
      case kDown: recall(1); break;
      case kLeft:
        if (index > 0) place(--index);
        break;
      case kRight:
        if (index < length) place(++index);
        break;
      case kEnd:
        if (index < length) {
          place(0);
          draw(0, length, 0);
          index = length;
        }
        break;
      case kIns:
        insert = !insert;
        cursor_shape(insert ? CURSOR_NORMAL : CURSOR_BLOCK);
        break;
      case kDel: del(); break;
      default:
        if (key >= 32 && key <= 255) character(key);
        else sound_beep();
    }
    return true;
  }
};

int read_editor_key() {
  int c = kbd_read();
  return c == 0 ? 256 + kbd_read() : c;
}

}  // namespace

void clear_input(char* buf, int size, int* start_col, int* start_row) {
  Editor e(buf, size);
  e.take_start();
  e.start_col = *start_col;
  e.start_row = *start_row;
  e.length = int(strnlen(buf, size_t(size)));
  e.clear();
  *start_row = e.start_row;
}

void edit_line(char* buf, int size) {
  if (size <= 0) return;
  if (echo_flag) show_prompt();
  Editor e(buf, size);
  e.take_start();
  memset(buf, 0, size_t(size));
  cursor_shape(CURSOR_NORMAL);
  // A break left pending from before (a child ended by Ctrl-C, a ^C that
  // DOS took while the shell wrote) is honoured now, so that it does not
  // swallow the first key the user types.
  if (poll_break(BRK_CHECK)) e.ctrl_c();
  for (int previous = 0;;) {
    if (std_input_ended()) {
      // A last line without its line end still runs, as in a batch file;
      // the shell stops at the end of input after it.
      if (e.length > 0) e.handle(kEnter, previous);
      else memset(buf, 0, size_t(size));
      rtl::set_eof(rtl::std_in);
      break;
    }
    int key = read_editor_key();
    if (poll_break(BRK_CHECK)) key = kCtrlC;
    if (!e.handle(key, previous)) break;
    previous = key;
  }
  cursor_shape(CURSOR_NORMAL);
}
