/*
 * Translates both ways between keys and BIOS key words through one table, built at start-up, that
 * holds four words for each make code. word_for() picks a word by the shift state, while key_for()
 * searches the same table backwards for the key and the modifier that give a word. A zero entry
 * means that the key gives no word in that state.
 */
#include "machine/bios/scancodes.h"

#include <array>
#include <cstring>

namespace machine::scancodes {

namespace {

// A key's word in each state: plain, Shift, Ctrl, Alt (0: none).
struct Forms {
  uint16_t plain = 0, shift = 0, ctrl = 0, alt = 0;
};

constexpr uint8_t kFirstKeypad = 0x47, kLastKeypad = 0x53;
constexpr char kKeypadChars[] = "789-456+1230.";

struct Table {
  std::array<Forms, 0x59> keys{};      // make codes 00h-58h
  std::array<Forms, 0x59> extended{};  // the same behind E0h

  Table() {
    keys[0x01] = {0x011B, 0x011B, 0x011B, 0x0100};
    const char* digits = "1234567890-=";
    const char* shifted = "!@#$%^&*()_+";
    for (int i = 0; i < 12; ++i) {
      uint16_t code = uint16_t((0x02 + i) << 8);
      // The make code is the high byte and the character the low one: '1' on key 02h gives 0231h,
      // with Shift 0221h, and Alt gives 7800h.
      keys[0x02 + i] = {uint16_t(code | uint8_t(digits[i])), uint16_t(code | uint8_t(shifted[i])),
                        0, uint16_t((0x78 + i) << 8)};
    }
    // These three must follow the loop above, which sets the Ctrl word of the whole row to 0.
    keys[0x03].ctrl = 0x0300;
    keys[0x07].ctrl = 0x071E;
    keys[0x0C].ctrl = 0x0C1F;
    keys[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0x0E00};
    keys[0x0F] = {0x0F09, 0x0F00, 0x9400, 0xA500};
    letters(0x10, "qwertyuiop[]", "QWERTYUIOP{}");
    letters(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    letters(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    // Set after letters(), which would overwrite them: it gives Ctrl words to a-z only.
    keys[0x1A].ctrl = 0x1A1B;
    keys[0x1B].ctrl = 0x1B1D;
    keys[0x2B].ctrl = 0x2B1C;
    keys[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
    keys[0x37] = {0x372A, 0x372A, 0x9600, 0x3700};
    keys[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};
    for (int i = 0; i < 10; ++i) {
      // F1 (3Bh) gives 3B00h, with Shift 5400h, with Ctrl 5E00h and with Alt 6800h, so the high
      // byte is the make code in the plain state only.
      keys[0x3B + i] = {uint16_t((0x3B + i) << 8), uint16_t((0x54 + i) << 8),
                        uint16_t((0x5E + i) << 8), uint16_t((0x68 + i) << 8)};
    }
    keys[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};
    keys[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};
    // The keypad: cursor keys, digits with Shift (or Num Lock).
    const uint8_t ctrl[] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74, 0x90, 0x75, 0x91, 0x76, 0x92, 0x93};
    const uint8_t alt[] = {0x97, 0x98, 0x99, 0, 0x9B, 0, 0x9D, 0, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};
    for (int m = kFirstKeypad; m <= kLastKeypad; ++m) {
      int i = m - kFirstKeypad;
      uint16_t code = uint16_t(m << 8);
      Forms& k = keys[m];
      k.shift = uint16_t(code | uint8_t(kKeypadChars[i]));
      // Minus and plus give their character with or without Shift, the middle key (4Ch) gives
      // nothing when plain, and the others give a bare scan code.
      k.plain = (m == 0x4A || m == 0x4E) ? k.shift : m == 0x4C ? 0 : code;
      k.ctrl = uint16_t(ctrl[i] << 8);
      if (m == 0x4A || m == 0x4E) k.alt = code;
      // A zero in alt[] also marks a place with no grey key. For 48h the grey words are 48E0h,
      // 8DE0h with Ctrl and 9800h with Alt.
      if (alt[i]) {  // the grey key of the same place, behind E0h
        extended[m] = {uint16_t(code | 0xE0), uint16_t(code | 0xE0), uint16_t(ctrl[i] << 8 | 0xE0),
                       uint16_t(alt[i] << 8)};
      }
    }
    extended[0x1C] = {0xE00D, 0xE00D, 0xE00A, 0xA600};
    extended[0x35] = {0xE02F, 0xE02F, 0x9500, 0xA400};
  }

  void letters(int first, const char* plain, const char* shifted) {
    for (int i = 0; plain[i]; ++i) {
      uint16_t code = uint16_t((first + i) << 8);
      uint8_t c = uint8_t(plain[i]);
      Forms& k = keys[first + i];
      k = {uint16_t(code | c), uint16_t(code | uint8_t(shifted[i])), 0, code};
      // The low five bits of a letter are its control character: 'c' (63h) on key 2Eh gives 2E03h.
      if (c >= 'a' && c <= 'z') k.ctrl = uint16_t(code | (c & 0x1F));
    }
  }
};

const Table kTable;

bool is_letter(uint16_t word) {
  uint8_t c = uint8_t(word);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The shift state a key's forms ask for, or -1 when `word` is none of them.
int held_for(const Forms& f, uint16_t word) {
  // The order matters where states share a word: 3920h matches plain first, so Space is pressed
  // with nothing held.
  if (f.plain == word) return 0;
  if (f.shift == word) return 0x02;
  if (f.ctrl == word) return kCtrlBit;
  if (f.alt == word) return kAltBit;
  return -1;
}

}  // namespace

std::optional<KeyPress> key_for(uint16_t word) {
  // Answered before the search, because 0 would match the first empty entry in the table.
  if (word == 0x0000) return KeyPress{kScroll, true, kCtrlBit};  // Ctrl-Break
  // Most words carry their own make code; the others are looked for.
  uint8_t hi = uint8_t(word >> 8);
  if (hi < kTable.keys.size()) {
    // 1E41h is found here as key 1Eh with Shift. 5400h is not, since entry 54h is empty; the
    // search below finds it as Shift with key 3Bh.
    if (int held = held_for(kTable.keys[hi], word); held >= 0) return KeyPress{hi, false, uint8_t(held)};
  }
  for (int pass = 0; pass < 2; ++pass) {
    const auto& table = pass ? kTable.extended : kTable.keys;
    for (size_t m = 1; m < table.size(); ++m) {
      if (int held = held_for(table[m], word); held >= 0) return KeyPress{uint8_t(m), pass == 1, uint8_t(held)};
    }
  }
  // A character without a scan code, such as 0041h, belongs to no key.
  if (hi == 0) return std::nullopt;
  // Bit 7 is dropped so that the code cannot be read as a key release.
  return KeyPress{uint8_t(hi & 0x7F), false, 0};  // a word of no known key
}

std::optional<uint16_t> word_for(uint8_t make, bool extended, uint8_t state) {
  if (make >= kTable.keys.size()) return std::nullopt;
  const Forms& f = extended ? kTable.extended[make] : kTable.keys[make];
  uint16_t w;
  // Alt wins over Ctrl, and Ctrl over Shift; the lock states count only when neither Alt nor Ctrl
  // is held.
  if (state & kAltBit) {
    w = f.alt;
  } else if (state & kCtrlBit) {
    w = f.ctrl;
  } else {
    bool shift = state & kShiftBits;
    // Num Lock inverts Shift on the keypad: 47h gives 4737h with Num Lock alone and 4700h with
    // Shift as well. Caps Lock does the same below, for letters only.
    if (!extended && make >= kFirstKeypad && make <= kLastKeypad && (state & kNumOn)) shift = !shift;
    if (is_letter(f.plain) && (state & kCapsOn)) shift = !shift;
    w = shift ? f.shift : f.plain;
  }
  if (w == 0) return std::nullopt;
  return w;
}

int keypad_digit(uint8_t make) {
  if (make < kFirstKeypad || make > kLastKeypad) return -1;
  char c = kKeypadChars[make - kFirstKeypad];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

uint8_t keypad_make(int digit) {
  // The digit must be 0 to 9. The string runs in make-code order, so 7 at index 0 gives 47h and 0
  // at index 11 gives 52h.
  const char* at = std::strchr(kKeypadChars, char('0' + digit));
  return uint8_t(kFirstKeypad + (at - kKeypadChars));
}

}  // namespace machine::scancodes
