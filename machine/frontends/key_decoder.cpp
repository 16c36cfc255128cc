/*
 * Turns the bytes a host terminal or script sends into keys: a word with the scan code in the high
 * byte and the character in the low byte, plus modifier flags. Bytes collect in buf_, and pos_
 * marks the first one not yet decoded. Each pass of next() has decode() judge the bytes at pos_
 * and say how many they use, by way of the escape decoder, the UTF-8 decoder or the plain
 * character table. A sequence cut short stays in the buffer until more bytes are fed, or until the
 * caller passes flush to take what is there as it stands.
 */
#include "machine/frontends/key_decoder.h"

#include <array>
#include <cstring>

#include "machine/text/cp437.h"

namespace machine {

namespace {

constexpr uint8_t kShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
// Bounds the search for a sequence's final byte, so that endless digits and semicolons cannot hold
// back input for good.
constexpr size_t kMaxSequence = 32;

// Scan codes of the printable ASCII characters on a US keyboard.
struct ScanTable {
  // Zero means that no key types the character; alt_key relies on this.
  std::array<uint8_t, 128> scan{};
  ScanTable() {
    const char* rows[][2] = {{"1234567890-=", "!@#$%^&*()_+"},
                             {"qwertyuiop[]", "QWERTYUIOP{}"},
                             {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
                             {"\\zxcvbnm,./", "|ZXCVBNM<>?"}};
    // Scan codes run on along a row, so its first code and the column suffice: 'e' is column 2 of
    // the second row, 0x10 + 2 = 0x12. Both strings of a row must line up column by column.
    const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; ++r)
      for (int s = 0; s < 2; ++s)
        for (size_t i = 0; rows[r][s][i]; ++i) scan[size_t(rows[r][s][i])] = uint8_t(first[r] + i);
    scan[' '] = 0x39;
  }
};
const ScanTable kScans;

// An editing or cursor key in its four forms: plain (and shifted), Ctrl, Alt.
struct ExtKey {
  uint8_t plain, ctrl, alt;
};
constexpr ExtKey kUp{0x48, 0x8D, 0x98}, kDown{0x50, 0x91, 0xA0}, kRight{0x4D, 0x74, 0x9D},
    kLeft{0x4B, 0x73, 0x9B}, kHome{0x47, 0x77, 0x97}, kEnd{0x4F, 0x75, 0x9F},
    kIns{0x52, 0x92, 0xA2}, kDel{0x53, 0x93, 0xA3}, kPgUp{0x49, 0x84, 0x99},
    kPgDn{0x51, 0x76, 0xA1};

// Alt wins over Ctrl when both are held, and Shift alone changes only the flags. The character
// byte stays 0, which marks an extended key.
Key ext_key(const ExtKey& e, uint8_t mods) {
  uint8_t scan = (mods & kAlt) ? e.alt : (mods & kCtrl) ? e.ctrl : e.plain;
  return {uint16_t(scan << 8), mods};
}

// F1-F12 (n from 1), with Shift, Ctrl and Alt.
Key fn_key(int n, uint8_t mods) {
  // F11 and F12 do not follow on from F10, hence the second column. Shift-F3 is 0x54 + 2 = 0x56,
  // Ctrl-F12 is 0x89 + 1 = 0x8A.
  static const uint8_t base[4][2] = {
      {0x3B, 0x85}, {0x54, 0x87}, {0x5E, 0x89}, {0x68, 0x8B}};  // plain, shift, ctrl, alt
  int form = (mods & kAlt) ? 3 : (mods & kCtrl) ? 2 : (mods & kShift) ? 1 : 0;
  uint8_t scan = n <= 10 ? uint8_t(base[form][0] + n - 1) : uint8_t(base[form][1] + n - 11);
  return {uint16_t(scan << 8), mods};
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
uint8_t xterm_mods(int param) {
  // A missing parameter arrives as 0 and means no modifiers; 5 gives bits 4, which is Ctrl.
  if (param < 2) return 0;
  int bits = param - 1;
  return uint8_t(((bits & 1) ? kShift : 0) | ((bits & 2) ? kAlt : 0) | ((bits & 4) ? kCtrl : 0));
}

std::optional<Key> letter_key(uint8_t final, uint8_t mods) {
  switch (final) {
    case 'A': return ext_key(kUp, mods);
    case 'B': return ext_key(kDown, mods);
    case 'C': return ext_key(kRight, mods);
    case 'D': return ext_key(kLeft, mods);
    case 'H': return ext_key(kHome, mods);
    case 'F': return ext_key(kEnd, mods);
    case 'P': case 'Q': case 'R': case 'S': return fn_key(final - 'P' + 1, mods);
    default: return std::nullopt;
  }
}

std::optional<Key> tilde_key(int n, uint8_t mods) {
  switch (n) {
    case 1: case 7: return ext_key(kHome, mods);
    case 2: return ext_key(kIns, mods);
    case 3: return ext_key(kDel, mods);
    case 4: case 8: return ext_key(kEnd, mods);
    case 5: return ext_key(kPgUp, mods);
    case 6: return ext_key(kPgDn, mods);
    // The numbering skips 16 and 22, so each run has its own offset: 15 is F5, 17 is F6, 21 is
    // F10, 23 is F11.
    case 11: case 12: case 13: case 14: case 15: return fn_key(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return fn_key(n - 11, mods);
    case 23: case 24: return fn_key(n - 12, mods);
    default: return std::nullopt;
  }
}

uint16_t control_key(uint8_t c) {
  switch (c) {
    case 0x00: return 0x0300;
    case 0x08: return 0x0E08;
    case 0x09: return 0x0F09;
    case 0x0D: return 0x1C0D;
    case 0x0A: return 0x1C0A;
    case 0x1B: return 0x011B;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    case 0x7F: return 0x0E08;
    // Only 0x01 to 0x1A may get here, or the index leaves the letters. Ctrl-C is 3, so 'c' is
    // looked up and gives 0x2E03.
    default: return uint16_t(kScans.scan[size_t('a' + c - 1)] << 8 | c);  // Ctrl-A..Ctrl-Z
  }
}

// Alt with a character: the character's scan code and no character.
std::optional<Key> alt_key(uint8_t c) {
  // The top row has codes of its own under Alt, so these tests must come before the table lookup.
  if (c >= '1' && c <= '9') return Key{uint16_t((0x78 + c - '1') << 8), kAlt};
  if (c == '0') return Key{0x8100, kAlt};
  if (c == '-') return Key{0x8200, kAlt};
  if (c == '=') return Key{0x8300, kAlt};
  if (c < 0x80 && kScans.scan[c]) return Key{uint16_t(kScans.scan[c] << 8), kAlt};
  return std::nullopt;
}

}  // namespace

uint16_t char_key(uint8_t c) {
  if (c < 0x20 || c == 0x7F) return control_key(c);
  if (c < 0x80) return uint16_t(kScans.scan[c] << 8 | c);
  return c;
}

void KeyDecoder::feed(const uint8_t* data, size_t n) {
  // Drops decoded bytes only once enough have gathered, which spares moving the rest on each call;
  // pos_ must be reset along with the erase.
  if (pos_ > 4096) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(reinterpret_cast<const char*>(data), n);
}

std::optional<Key> KeyDecoder::next(bool flush) {
  while (pos_ < buf_.size()) {
    Key k{0};
    size_t used = 1;
    Result res = decode(k, used, flush);
    // pos_ has not moved, so the next call starts again at the sequence's first byte.
    if (res == Result::Incomplete) return std::nullopt;
    uint8_t first = uint8_t(buf_[pos_]);
    pos_ += used;
    bool was_cr = after_cr_;
    // Kept in a member, so a CR that ends one feed still absorbs an LF that opens the next.
    after_cr_ = stream_ && used == 1 && first == '\r';
    if (stream_ && was_cr && used == 1 && first == '\n') continue;  // CR LF is one Enter
    if (res == Result::Key) return k;
  }
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  return std::nullopt;
}

// Whatever next() passes over before the key (a lone LF after CR, characters
// this machine lacks) it would pass over anyway.
std::optional<Key> KeyDecoder::peek(bool flush) {
  const size_t pos = pos_;
  const bool after_cr = after_cr_;
  std::optional<Key> k = next(flush);
  // Going back works because next() empties the buffer only when it returns no key; with a key
  // found, the old position is still valid.
  if (k) pos_ = pos, after_cr_ = after_cr;
  return k;
}

KeyDecoder::Result KeyDecoder::decode(Key& k, size_t& used, bool flush) {
  uint8_t c = uint8_t(buf_[pos_]);
  used = 1;
  if (c == 0x1B) {
    Result r = decode_escape(k, used);
    if (r == Result::Incomplete && !flush) return r;
    if (r == Result::Key || r == Result::Skip) return r;
    // decode_escape may have raised the count before giving up. Only the Esc is consumed, and the
    // bytes after it are decoded as keys of their own.
    used = 1;  // no known sequence: the Esc key alone
    k = {0x011B};
    return Result::Key;
  }
  if (c >= 0x80) {
    Result r = decode_utf8(k, used);
    if (r == Result::Incomplete && !flush) return r;
    if (r == Result::Key || r == Result::Skip) return r;
    used = 1;  // not UTF-8: the byte stands for itself
    k = {c};
    return Result::Key;
  }
  if (c == '\n' && stream_) {
    // A script's LF is Enter, where char_key would give Ctrl-Enter's 0x1C0A.
    k = {0x1C0D};
    return Result::Key;
  }
  k = {char_key(c)};
  return Result::Key;
}

KeyDecoder::Result KeyDecoder::decode_escape(Key& k, size_t& used) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(buf_.data()) + pos_;
  size_t n = buf_.size() - pos_;
  if (n < 2) return Result::Incomplete;
  if (s[1] == 'O') {  // SS3: application-mode cursor keys and F1-F4
    if (n < 3) return Result::Incomplete;
    used = 3;
    if (s[2] == 'M') {
      k = {0x1C0D};
      return Result::Key;
    }
    auto key = letter_key(s[2], 0);
    if (!key) return Result::Unknown;
    k = *key;
    return Result::Key;
  }
  if (s[1] == '[') {
    if (n < 3) return Result::Incomplete;
    if (s[2] == '[') {  // the Linux console's F1-F5
      if (n < 4) return Result::Incomplete;
      if (s[3] < 'A' || s[3] > 'E') return Result::Unknown;
      used = 4;
      k = fn_key(s[3] - 'A' + 1, 0);
      return Result::Key;
    }
    // ESC [ 1 ; 5 C gives parameters 1 and 5 and final 'C': Ctrl with the right arrow, 0x7400, six
    // bytes used. Parameters past the second are counted but not stored.
    int params[2] = {0, 0};
    int count = 0;
    size_t i = 2;
    for (; i < n && i < kMaxSequence; ++i) {
      uint8_t c = s[i];
      if (c >= '0' && c <= '9') {
        if (count == 0) count = 1;
        // The cap keeps a long run of digits from overflowing the int.
        if (count <= 2) params[count - 1] = std::min(params[count - 1] * 10 + (c - '0'), 9999);
      } else if (c == ';') {
        count = count == 0 ? 2 : count + 1;
      } else if (c >= 0x40 && c <= 0x7E) {
        break;
      } else {
        return Result::Unknown;
      }
    }
    if (i == n) return Result::Incomplete;
    if (i >= kMaxSequence) return Result::Unknown;
    used = i + 1;
    uint8_t final = s[i];
    uint8_t mods = xterm_mods(params[1]);
    std::optional<Key> key;
    if (final == '~') key = tilde_key(params[0], mods);
    else if (final == 'Z') key = Key{0x0F00, kShift};
    else key = letter_key(final, mods);
    if (!key) return Result::Unknown;
    k = *key;
    return Result::Key;
  }
  // In a stream, Esc before a character is two keys; from a terminal it is how Alt arrives, so ESC
  // x becomes 0x2D00.
  if (stream_) return Result::Unknown;
  auto key = alt_key(s[1]);
  if (!key) return Result::Unknown;
  used = 2;
  k = *key;
  return Result::Key;
}

KeyDecoder::Result KeyDecoder::decode_utf8(Key& k, size_t& used) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(buf_.data()) + pos_;
  size_t n = buf_.size() - pos_;
  uint8_t c = s[0];
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // These bytes cannot start a UTF-8 character, so decode() takes them as single raw characters.
  if (c < 0xC2 || c > 0xF4) return Result::Unknown;
  // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. C3 A9 gives 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) return Result::Incomplete;
    if ((s[i] & 0xC0) != 0x80) return Result::Unknown;
    cp = cp << 6 | (s[i] & 0x3F);
  }
  // Set before the lookup, so that a skipped character is passed over whole.
  used = len;
  int b = cp437::from_unicode(cp);
  if (b < 0) return Result::Skip;  // no such character on this machine
  k = {uint16_t(b)};
  return Result::Key;
}

}  // namespace machine
