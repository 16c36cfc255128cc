// The terminal front end: raw mode, the machine's screen drawn with ANSI
// sequences (only what changed since the last drawing), code page 437 shown
// as UTF-8 and attributes as colours, keys decoded into BIOS key codes, and
// the window size followed. Ctrl-] is the host key: it powers the machine off.
#pragma once
#include <termios.h>

#include <string>
#include <vector>

#include "machine/bios/frontend.h"
#include "machine/frontends/key_decoder.h"

namespace machine {

class TerminalFrontend : public Frontend {
 public:
  static constexpr uint16_t kHostKey = 0x1B1D;  // Ctrl-]

  TerminalFrontend(Machine& m, int in_fd, int out_fd);
  ~TerminalFrontend() override;

  void start() override;
  void stop() override;

  void changed() override;
  void refresh() override;
  void poll_input(uint64_t timeout_us) override;
  // Typed keys go to the keyboard as they come, as a PC's keyboard takes them.
  void poll_break() override { poll_input(0); }
  bool at_input_end() override { return false; }
  void tone(uint32_t hz) override;
  void bell() override;
  void wait_us(Machine& m, uint64_t us) override;

 private:
  void follow_window_size();
  void read_input(int timeout_ms);
  void deliver();
  void draw();
  void draw_row(int r, const uint8_t* cells, int width);
  void scroll_out();
  void move_to(int row, int col);
  void set_attr(uint8_t attr);
  void write_out();

  Machine& m_;
  int in_fd_, out_fd_;
  bool started_ = false;
  KeyDecoder decoder_{false};
  std::vector<Key> keys_;  // decoded, waiting for room in the keyboard queue

  // What the terminal shows now.
  std::vector<uint8_t> shown_;  // char, attribute pairs; empty: unknown
  int shown_cols_ = 0, shown_rows_ = 0;
  int term_row_ = -1, term_col_ = -1;
  int term_attr_ = -1;
  int cursor_state_ = -1;  // hidden, underline or block, as last sent
  uint64_t last_draw_us_ = 0;
  std::string out_;
};

// Puts a terminal in raw mode back as it was; safe inside a signal handler.
void terminal_emergency_restore();

}  // namespace machine
