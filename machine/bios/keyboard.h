// BIOS keyboard: the type-ahead queue of key words (scan code high, character
// low) kept in the BIOS data area, and the INT 16h services over it.
#pragma once
#include <cstdint>

#include "machine/cpu/regs.h"
#include "machine/memory/memory.h"

namespace machine {

// Key words as INT 16h returns them.
namespace key {
constexpr uint16_t kCtrlBreak = 0x0000;
constexpr uint16_t kCtrlC = 0x2E03;
constexpr uint16_t kIns = 0x5200;
constexpr bool is_break(uint16_t k) { return k == kCtrlC || k == kCtrlBreak; }
}  // namespace key

class Keyboard {
 public:
  explicit Keyboard(Memory& mem);

  // False when the queue is full (15 keys).
  bool push(uint16_t key);
  bool empty() const;
  bool full() const;
  uint16_t peek() const;
  uint16_t pop();
  void clear();

  // Shift state at 0040:0017, as INT 09h keeps it.
  uint8_t shift_flags() const;

 private:
  uint16_t next(uint16_t off) const;

  Memory& mem_;
};

}  // namespace machine
