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

  bool cf() const { return lazy_ ? cc_ >> 15 : bits_ & CF; }
  bool zf() const { return lazy_ ? res_ == 0 : bits_ & ZF; }
  bool sf() const { return lazy_ ? res_ >> 15 : bits_ & SF; }
  bool of() const { return lazy_ ? ((cc_ >> 14) ^ (cc_ >> 15)) & 1 : bits_ & OF; }
  bool pf() const { return lazy_ ? parity(lazy_ == 1 ? res_ >> 8 : lazy_ == 2 ? res_ : low_) : bits_ & PF; }
  bool af() const { return lazy_ ? (lazy_ == 1 ? cc_ >> 11 : lazy_ == 2 ? cc_ >> 3 : low_cc_ >> 3) & 1 : bits_ & AF; }

  // CF alone; flipping both top bits of the carry vector keeps OF.
  void set_cf(bool on) {
    if (!lazy_) return put(CF, on);
    if (cf() != on) cc_ ^= 0xC000;
  }
  void complement_cf() { set_cf(!cf()); }
  // CF and OF alone (the rotates); the other flags stay as they are, lazy or not.
  void set_cf_of(bool c, bool o) {
    if (!lazy_) {
      bits_ = uint16_t((bits_ & ~(CF | OF)) | (c ? CF : 0) | (o ? OF : 0));
      return;
    }
    cc_ = uint16_t((cc_ & 0x3FFF) | (c << 15) | ((c ^ o) << 14));
  }

  // Results of width W (8, 16 or 32) with their carry (or borrow) vector.
  template <int W>
  void result(uint32_t r, uint32_t cc) {
    if constexpr (W == 32) {
      result32(r, cc);
    } else {
      constexpr int s = 16 - W;
      res_ = uint16_t(r << s);
      cc_ = uint16_t(cc << s);
      lazy_ = W == 8 ? 1 : 2;
    }
  }
  // A result whose CF, OF and AF are given outright.
  template <int W>
  void result(uint32_t r, bool c, bool o, bool a) {
    if constexpr (W == 32) {
      result32(r, uint32_t(c) << 31 | uint32_t(c ^ o) << 30 | uint32_t(a) << 3);
    } else {
      constexpr int s = 16 - W;
      res_ = uint16_t(r << s);
      cc_ = uint16_t((c << 15) | ((c ^ o) << 14) | (a << (3 + s)));
      lazy_ = W == 8 ? 1 : 2;
    }
  }

  static bool parity(unsigned v) { return !__builtin_parity(v & 0xFF); }

 private:
  uint16_t arith() const {
    return uint16_t((cf() ? CF : 0) | (pf() ? PF : 0) | (af() ? AF : 0) | (zf() ? ZF : 0) |
                    (sf() ? SF : 0) | (of() ? OF : 0));
  }

  uint16_t bits_ = 0x0002;
  // A dword result keeps its top half where a word's would be, so that CF,
  // OF, SF and ZF read the same for every width; its low half (bit 0 of
  // res_ says whether it is zero) and the low byte of its carry vector
  // answer PF and AF.
  void result32(uint32_t r, uint32_t cc) {
    res_ = uint16_t(r >> 16 | (uint16_t(r) != 0));
    cc_ = uint16_t(cc >> 16);
    low_ = uint16_t(r);
    low_cc_ = uint8_t(cc);
    lazy_ = 3;
  }

  uint16_t res_ = 0, cc_ = 0;  // operand's top bit at bit 15
  uint16_t low_ = 0;
  uint8_t low_cc_ = 0;
  uint8_t lazy_ = 0;  // 0: bits_ hold all flags; 1: byte result; 2: word result; 3: dword result
};

}  // namespace machine
