// ANSI.SYS escape sequences in DOS console output: cursor moves and
// positions, erasing, colours and attributes, saving and restoring the
// cursor, screen modes and line wrap, the cursor report and key
// redefinition. Off until enabled, as on a DOS without the driver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "machine/bios/video.h"

namespace machine {

class Pc;

class Ansi {
 public:
  explicit Ansi(Pc& pc) : pc_(pc) {}

  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }

  // Console text with its escape sequences; the text reaches the teletype in
  // the current attribute, the sequences act on the screen.
  void write(const uint8_t* s, size_t n);

  // Keys as DOS console input sees them: a redefined key types its string,
  // and a cursor report waits here too. next_key reads the keyboard only
  // when nothing waits; -1 at the end of input.
  bool key_waiting() const { return !typed_.empty(); }
  int next_key();

 private:
  enum class State { Text, Escape, Sequence, Skip };
  static constexpr size_t kMaxSequence = 256;
  // Keys waiting from redefinitions and reports: a program that asks for
  // reports without reading them finds the later ones dropped.
  static constexpr size_t kMaxTyped = 512;

  void flush();
  void run(uint8_t final);
  std::vector<int> numbers(int fallback) const;
  void move(int drow, int dcol);
  void erase(int row, int from_col, int to_col);
  void erase_display(int how);
  void set_graphics(const std::vector<int>& ps);
  void set_mode(int mode, bool on);
  void redefine_key();
  void type(const std::string& bytes);
  Video::Pos cursor() const;
  void put_cursor(int row, int col);

  Pc& pc_;
  bool enabled_ = false;
  State state_ = State::Text;
  std::string text_;     // text waiting for the teletype
  std::string seq_;      // what came after ESC [ so far
  uint8_t attr_ = 0x07;
  bool wrap_ = true;
  Video::Pos saved_{0, 0};
  std::map<uint16_t, std::string> keys_;  // key (char, or 100h + scan) -> its bytes
  std::deque<int> typed_;                 // key codes waiting for console input
  char quote_ = 0;                        // inside a quoted string of a sequence
};

}  // namespace machine
