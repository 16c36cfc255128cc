// The flags register, with the arithmetic flags kept lazily: an arithmetic
// instruction stores its result and carry vector, and CF PF AF ZF SF OF are
// derived only when something reads them.
#pragma once
#include <cstdint>

#include "machine/cpu/regs.h"

namespace machine {

class Flags {
 public:
  static constexpr uint16_t kArith = CF | PF | AF | ZF | SF | OF;

  uint16_t get() const { return lazy_ ? uint16_t((bits_ & ~kArith) | arith()) : bits_; }
  void set(uint16_t v) { bits_ = v; lazy_ = 0; }
  // Flags outside the arithmetic group (TF, IF, DF and the fixed bits).
  bool has(uint16_t f) const { return bits_ & f; }
  void put(uint16_t f, bool on) { bits_ = on ? (bits_ | f) : (bits_ & ~f); }

  bool cf() const { return lazy_ ? cc() >> 31 : bits_ & CF; }
  bool zf() const { return lazy_ ? res() == 0 : bits_ & ZF; }
  bool sf() const { return lazy_ ? res() >> 31 : bits_ & SF; }
  bool of() const { return lazy_ ? ((cc() >> 30) ^ (cc() >> 31)) & 1 : bits_ & OF; }
  bool pf() const { return lazy_ ? parity(res() >> (lazy_ - 1)) : bits_ & PF; }
  bool af() const { return lazy_ ? (cc() >> (lazy_ + 2)) & 1 : bits_ & AF; }

  // CF alone; flipping both top bits of the carry vector keeps OF.
  void set_cf(bool on) {
    if (!lazy_) return put(CF, on);
    if (cf() != on) lazy_bits_ ^= uint64_t(0xC0000000u) << 32;
  }
  void complement_cf() { set_cf(!cf()); }
  // CF and OF alone (the rotates); the other flags stay as they are, lazy or not.
  void set_cf_of(bool c, bool o) {
    if (!lazy_) {
      bits_ = uint16_t((bits_ & ~(CF | OF)) | (c ? CF : 0) | (o ? OF : 0));
      return;
    }
    const uint32_t cc = (this->cc() & 0x3FFFFFFFu) | (uint32_t(c) << 31) | (uint32_t(c ^ o) << 30);
    lazy_bits_ = uint64_t(cc) << 32 | res();
  }

  // Results of width W (8, 16 or 32) with their carry (or borrow) vector.
  template <int W>
  void result(uint32_t r, uint32_t cc) {
    constexpr int s = 32 - W;
    lazy_bits_ = uint64_t(cc << s) << 32 | (r << s);
    lazy_ = s + 1;
  }
  // A result whose CF, OF and AF are given outright.
  template <int W>
  void result(uint32_t r, bool c, bool o, bool a) {
    constexpr int s = 32 - W;
    const uint32_t cc = (uint32_t(c) << 31) | (uint32_t(c ^ o) << 30) | (uint32_t(a) << (3 + s));
    lazy_bits_ = uint64_t(cc) << 32 | (r << s);
    lazy_ = s + 1;
  }

  static bool parity(unsigned v) { return !__builtin_parity(v & 0xFF); }

 private:
  uint16_t arith() const {
    return uint16_t((cf() ? CF : 0) | (pf() ? PF : 0) | (af() ? AF : 0) | (zf() ? ZF : 0) |
                    (sf() ? SF : 0) | (of() ? OF : 0));
  }

  uint16_t bits_ = 0x0002;
  // The result (low half) and its carry vector (high half), the operand's
  // top bit at bit 31 of each; one word, so that a result is one store.
  uint32_t res() const { return uint32_t(lazy_bits_); }
  uint32_t cc() const { return uint32_t(lazy_bits_ >> 32); }
  uint64_t lazy_bits_ = 0;
  uint8_t lazy_ = 0;           // 0: bits_ hold all flags; else 1 + 32 - the result's width
};

}  // namespace machine
