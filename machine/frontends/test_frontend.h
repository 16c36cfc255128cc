// The in-process front end for tests: keys from a script, the screen read
// back as rows of text, the cursor, beeps and tones counted, the teletype
// bytes kept, and virtual time (waiting costs no real time).
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bios/frontend.h"
#include "machine/frontends/key_decoder.h"

namespace machine {

class TestFrontend : public Frontend {
 public:
  // Attaches itself to m's PC and turns virtual time on.
  explicit TestFrontend(Machine& m);
  ~TestFrontend() override;

  // Keys, written as a stream would send them ("dir\r", "\x1b[A" for Up).
  void type(std::string_view bytes);
  // One key word (scan code high, character low).
  void press(uint16_t key);

  // A screen row (from 0) as text, trailing blanks dropped; the screen as
  // its rows joined by '\n', trailing blank rows dropped.
  std::string row(int r) const;
  std::string screen() const;
  uint8_t attr(int row, int col) const;
  // The cursor counted from 1, as the shell counts it.
  struct Pos {
    int col, row;
    bool operator==(const Pos&) const = default;
  };
  Pos cursor() const;

  // Everything written through the teletype, and the sounds.
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }
  int beeps() const { return beeps_; }
  const std::vector<uint32_t>& tones() const { return tones_; }

  void output(const uint8_t* data, size_t n) override;
  void poll_input(uint64_t timeout_us) override;
  void poll_break() override;
  bool at_input_end() override;
  void tone(uint32_t hz) override;
  void bell() override { ++beeps_; }

 private:
  bool deliver();

  Machine& m_;
  KeyDecoder decoder_{true};
  std::deque<Key> keys_;
  std::string output_;
  int beeps_ = 0;
  std::vector<uint32_t> tones_;
};

}  // namespace machine
