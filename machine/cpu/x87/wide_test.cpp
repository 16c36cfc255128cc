// The inside of the transcendentals: Wide's divisions, a digit at a time,
// against plainer ones: long division bit by bit, and 128-bit division.
#include "machine/cpu/x87/wide.h"

#include <gtest/gtest.h>

#include <random>

namespace machine::x87 {
namespace {

using u128 = unsigned __int128;

// floor(a / 2 * 2^127 / (b / 2)), one bit at a time.
u128 long_division(u128 a, u128 b) {
  u128 rem = a >> 1, d = b >> 1, q = 0;
  for (int i = 0; i < 128; ++i) {
    q <<= 1;
    if (rem >= d) {
      rem -= d;
      q |= 1;
    }
    rem <<= 1;
  }
  return q;
}

TEST(Wide, DivisionAgreesWithLongDivision) {
  const u128 top = u128(1) << 127, ones = ~u128(0);
  std::vector<std::pair<u128, u128>> cases = {
      {top, top},        {ones, top},     {top, ones},          {ones, ones},
      {ones - 1, ones},  {top, top | 1},  {top | 1, top},       {ones, ones << 64 | 0},
      {top, ones << 64}, {top + 1, ones}, {ones, u128(0xFFFFFFFFFFFFFFFF) << 64 | 1},
  };
  std::mt19937_64 rng(20270104);
  for (int i = 0; i < 20000; ++i) {
    auto draw = [&] {
      u128 v = top | u128(rng()) << 64 | rng();
      if (i % 4 == 1) v |= u128(~0ull) << 64;         // a top half of all ones
      if (i % 4 == 2) v &= ~(u128(rng() | 1) << 20);  // runs of zeros
      return v;
    };
    cases.push_back({draw(), draw()});
  }
  for (const auto& [a, b] : cases) {
    const Wide q = Wide{false, 0, a} / Wide{false, 0, b};
    const Wide want = Wide::normalized(false, 0, long_division(a, b));
    ASSERT_TRUE(q.sig == want.sig && q.exp == want.exp)
        << std::hex << uint64_t(a >> 64) << ":" << uint64_t(a) << " / " << uint64_t(b >> 64) << ":" << uint64_t(b);
  }
}

// Division by the small integers of the series: to 128 bits, the bits below
// the quotient's integer part filled from the remainder.
TEST(Wide, OverAnIntegerKeepsTheQuotientsTop128Bits) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const u128 sig = u128(1) << 127 | u128(rng()) << 64 | rng();
    const uint64_t n = i < 100 ? uint64_t(i + 1) : rng() % 400000 + 1;
    const u128 q = sig / n, r = sig % n;
    const int lz = Wide::clz(q);
    const u128 want = lz ? q << lz | (r << lz) / n : q;
    const Wide got = Wide{true, 5, sig}.over(n);
    ASSERT_TRUE(got.sig == want && got.exp == 5 - lz && got.neg) << n;
  }
}

}  // namespace
}  // namespace machine::x87
