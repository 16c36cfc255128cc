// Turns the bytes a terminal or a key script sends into BIOS key words:
// UTF-8 text taken as code page 437, control characters, and the escape
// sequences of the keys a PC keyboard has (arrows, editing keys, F1-F12,
// with their Shift, Ctrl and Alt forms).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace machine {

struct Key {
  uint16_t code;     // scan code high, character low
  uint8_t mods = 0;  // shift-state bits: 02h shift, 04h ctrl, 08h alt
};

class KeyDecoder {
 public:
  // A stream takes LF and CR LF as Enter and never reads ESC plus a
  // character as an Alt key; a terminal does (LF is then Ctrl-Enter).
  explicit KeyDecoder(bool stream) : stream_(stream) {}

  void feed(const uint8_t* data, size_t n);
  // The next key. A sequence cut short at the end of what was fed waits for
  // more, unless `flush`: then it is taken as it stands (a lone ESC is Esc).
  std::optional<Key> next(bool flush);
  // The key next() would give, left in place.
  std::optional<Key> peek(bool flush);
  // True when fed bytes wait: a sequence not yet complete, or keys not taken.
  bool pending() const { return pos_ < buf_.size(); }

 private:
  enum class Result { Key, Skip, Incomplete, Unknown };
  Result decode(Key& k, size_t& used, bool flush);
  Result decode_escape(Key& k, size_t& used);
  Result decode_utf8(Key& k, size_t& used);

  bool stream_;
  bool after_cr_ = false;
  std::string buf_;
  size_t pos_ = 0;
};

// The key word of a plain character (US layout scan codes).
uint16_t char_key(uint8_t c);

}  // namespace machine
