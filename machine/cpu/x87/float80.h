// The 80-bit extended number and its arithmetic, exact and independent of the
// host: integer code only. Results are rounded as the coprocessor rounds them
// (to 24, 53 or 64 bits, in one of four directions) and report the exceptions
// they raise; what to do about an unmasked one is the caller's (fpu.h).
#pragma once
#include <cstdint>

namespace machine::x87 {

// Exception flags, as in the status and control words.
enum : uint16_t {
  kInvalid = 0x01,    // IE
  kDenormal = 0x02,   // DE
  kZeroDiv = 0x04,    // ZE
  kOverflow = 0x08,   // OE
  kUnderflow = 0x10,  // UE
  kInexact = 0x20,    // PE
  kStackFault = 0x40  // SF (with IE)
};

enum class Rounding : uint8_t { Nearest, Down, Up, Chop };

struct Float80 {
  uint64_t sig = 0;  // the integer bit is bit 63
  uint16_t se = 0;   // sign (bit 15) and biased exponent

  static constexpr int kBias = 16383;
  static constexpr uint16_t kMaxExp = 0x7FFF;

  bool sign() const { return se >> 15; }
  int exp() const { return se & kMaxExp; }
  bool integer_bit() const { return sig >> 63; }
  bool is_zero() const { return exp() == 0 && sig == 0; }
  bool is_inf() const { return exp() == kMaxExp && sig == 1ull << 63; }
  bool is_nan() const { return exp() == kMaxExp && integer_bit() && sig << 1; }
  bool is_snan() const { return is_nan() && !(sig >> 62 & 1); }
  // Denormal or pseudo-denormal (exponent 0 with the integer bit set).
  bool is_denormal() const { return exp() == 0 && sig != 0; }
  // Formats the 387 refuses: pseudo-NaN, pseudo-infinity and unnormals.
  bool is_unsupported() const { return exp() != 0 && !integer_bit(); }
  Float80 negated() const { return {sig, uint16_t(se ^ 0x8000)}; }
  Float80 abs() const { return {sig, uint16_t(se & kMaxExp)}; }
  bool operator==(const Float80&) const = default;

  static constexpr Float80 zero(bool neg) { return {0, uint16_t(neg << 15)}; }
  static constexpr Float80 inf(bool neg) { return {1ull << 63, uint16_t(neg << 15 | kMaxExp)}; }
  // The QNaN the coprocessor answers masked invalid operations with.
  static constexpr Float80 indefinite() { return {0xC000000000000000ull, 0xFFFF}; }
};

// How to round, and what the rounding raised.
struct Env {
  int precision = 64;  // significand bits: 24, 53 or 64
  Rounding rounding = Rounding::Nearest;
  // With the exception unmasked, an overflowing or underflowing result comes
  // back with its exponent wrapped by 24576 instead.
  bool overflow_masked = true, underflow_masked = true;
  uint16_t flags = 0;
  bool rounded_up = false;  // C1: the magnitude was rounded up
};

// A number as sign, unbounded biased exponent and a 128-bit significand whose
// top bit is the integer bit; the lowest bit also stands for anything below.
struct Unpacked {
  bool sign = false;
  int32_t exp = 0;
  unsigned __int128 sig = 0;
};

// Rounds to the precision and packs, handling overflow and underflow.
Float80 round_pack(Unpacked u, Env& env);
// Rounds to a target format (significand bits, exponent bias and range) and
// returns it unpacked: sig holds the rounded significand (top bit at 63), exp
// the target's biased exponent (0 for denormals and zeros).
struct Narrowed {
  bool sign;
  int32_t exp;
  uint64_t sig;
};
Narrowed round_to_format(Unpacked u, int bits, int bias, int max_exp, Env& env);
// A finite nonzero operand (normal, denormal, pseudo-denormal or unnormal) as
// a normalized Unpacked.
Unpacked unpack(Float80 x);

// The arithmetic on numbers the caller has screened: no NaN or unsupported
// operand reaches these; infinities and zeros do.
Float80 add(Float80 a, Float80 b, Env& env, bool projective = false);
Float80 mul(Float80 a, Float80 b, Env& env);
Float80 div(Float80 a, Float80 b, Env& env);
Float80 sqrt(Float80 a, Env& env);
// Rounds to an integer in the rounding direction (precision is not applied).
Float80 round_to_integer(Float80 a, Env& env);
// a * 2^n for a finite or infinite a, n limited to what matters.
Float80 scale(Float80 a, int32_t n, Env& env);

// Comparison of two non-NaN values: -1, 0 or 1.
int compare(Float80 a, Float80 b);

// The NaN an operation on NaNs gives (quieted), as the 387 picks it.
Float80 propagate_nan(Float80 a, Float80 b);
inline Float80 quieted(Float80 a) { return {a.sig | 1ull << 62, a.se}; }

}  // namespace machine::x87
