// Scan codes (set 1, as the keyboard controller hands them to INT 09h) and
// the BIOS key words they stand for on a US keyboard.
#pragma once
#include <cstdint>
#include <optional>

namespace machine::scancodes {

constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38;
constexpr uint8_t kCaps = 0x3A, kNum = 0x45, kScroll = 0x46, kIns = 0x52;
constexpr uint8_t kExtended = 0xE0, kBreakBit = 0x80;

// Shift-state bits as 0040:0017 keeps them.
constexpr uint8_t kShiftBits = 0x03, kCtrlBit = 0x04, kAltBit = 0x08;
constexpr uint8_t kScrollOn = 0x10, kNumOn = 0x20, kCapsOn = 0x40, kInsertOn = 0x80;

// The key that gives `word`: its make code, whether it is an E0 key, and the
// shift-state bits that must be held for it. None for a character that no
// key has (typed on a PC with Alt and the keypad digits).
struct KeyPress {
  uint8_t make;
  bool extended;
  uint8_t held;
};
std::optional<KeyPress> key_for(uint16_t word);

// The key word the BIOS makes of a make code under the shift state, or none
// (a key that only changes the state, or one without a meaning here).
std::optional<uint16_t> word_for(uint8_t make, bool extended, uint8_t shift_state);

// The keypad digit of a make code (0-9), or -1.
int keypad_digit(uint8_t make);
// The keypad make code of a digit.
uint8_t keypad_make(int digit);

}  // namespace machine::scancodes
