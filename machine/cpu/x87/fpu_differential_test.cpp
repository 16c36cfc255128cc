// Every x87 instruction against the host's own: the same FNSAVE image and
// memory operand in, the same image, memory, AX and flags out, bit for bit
// (the transcendental functions within their documented accuracy, measured in
// ulps). A fixed seed and a bounded count in the suite; TESSERA_X87_CASES=N
// runs N cases per instruction (TESSERA_X87_SEED=S from another seed).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "machine/cpu/x87/fpu.h"
#include "machine/cpu/x87/host_x87.h"

namespace machine::x87 {
namespace {

using testing::HostX87;

struct Buffer final : OperandMemory {
  uint8_t bytes[128] = {};
  void read(uint32_t at, uint8_t* b, unsigned n) override { memcpy(b, bytes + at, n); }
  void write(uint32_t at, const uint8_t* b, unsigned n) override { memcpy(bytes + at, b, n); }
};

// Runs `opcode modrm` on our coprocessor from a 32-bit protected-mode FNSAVE
// image, as the host does.
HostX87::Result run_ours(Fpu& fpu, uint8_t opcode, uint8_t modrm, uint8_t state[108],
                         uint8_t* mem, uint32_t eflags) {
  Buffer image;
  memcpy(image.bytes, state, 108);
  Esc restore{0xDD, 0x26, true, true, &image};
  fpu.execute(restore);
  Buffer operand;
  memcpy(operand.bytes, mem, 16);
  Esc e{opcode, modrm, true, true, &operand};
  e.eflags = 0x202 | (eflags & 0x8D5);
  fpu.execute(e);
  memcpy(mem, operand.bytes, 16);
  Esc save{0xDD, 0x36, true, true, &image};
  fpu.execute(save);
  memcpy(state, image.bytes, 108);
  return {e.eflags, e.ax_written ? e.ax : uint16_t(0)};
}

struct Rng {
  std::mt19937_64 g;
  explicit Rng(uint64_t seed) : g(seed) {}
  uint64_t bits() { return g(); }
  unsigned below(unsigned n) { return unsigned(g() % n); }
};

// An operand from the classes that matter: zeros, denormals and
// pseudo-denormals, values near the ends of the range, infinities, NaNs,
// unsupported encodings, small integers and plain random numbers.
Float80 operand(Rng& r) {
  const bool neg = r.bits() & 1;
  const uint16_t s = uint16_t(neg << 15);
  const uint64_t m = r.bits();
  switch (r.below(16)) {
    case 0: return Float80::zero(neg);
    case 1: return {m >> 1 >> r.below(63), s};                   // denormal
    case 2: return {m | 1ull << 63, s};                          // pseudo-denormal
    case 3: return {m | 1ull << 63, uint16_t(s | (0x7FFE - r.below(64)))};  // near overflow
    case 4: return {m | 1ull << 63, uint16_t(s | (1 + r.below(64)))};       // near underflow
    case 5: return Float80::inf(neg);
    case 6: return {m | 3ull << 62, uint16_t(s | 0x7FFF)};       // QNaN
    case 7: return {(m | 1ull << 63 | 1) & ~(1ull << 62), uint16_t(s | 0x7FFF)};  // SNaN
    case 8: return {m >> 1, uint16_t(s | (1 + r.below(0x7FFE)))};  // unnormal, pseudo-NaN
    case 9: {  // a small integer, or half of one
      const int64_t v = int64_t(r.below(2000)) - 1000;
      if (v == 0) return Float80::zero(neg);
      const uint64_t mag = uint64_t(v < 0 ? -v : v);
      const int n = __builtin_clzll(mag);
      return {mag << n, uint16_t((v < 0) << 15 | (16383 + 63 - n - r.below(2)))};
    }
    case 10: {  // few significant bits, so that precision control is exact or nearly
      return {(m | 1ull << 63) & ~0ull << (r.below(64)), uint16_t(s | (16383 - 40 + r.below(80)))};
    }
    case 11: return {m | 1ull << 63, uint16_t(s | (16383 - 2 + r.below(4)))};  // near 1
    case 12: return {m | 1ull << 63, uint16_t(s | (16383 + 10 + r.below(60)))};  // integers' range
    default: return {m | 1ull << 63, uint16_t(s | (16383 - 200 + r.below(400)))};
  }
}

// Memory operands: random bit patterns, and reals or integers of the classes above.
void memory_operand(Rng& r, uint8_t* mem) {
  for (int i = 0; i < 16; i += 8) put_little(mem + i, r.bits(), 8);
  switch (r.below(6)) {
    case 0: break;  // random bits
    case 1: {       // BCD digits with a sign
      for (int i = 0; i < 9; ++i) mem[i] = uint8_t(r.below(10) | r.below(10) << 4);
      mem[9] = r.bits() & 1 ? 0x80 : 0;
      break;
    }
    case 2: {  // small integers of every width
      const int64_t v = int64_t(r.below(200000)) - 100000;
      put_little(mem, uint64_t(v), 8);
      break;
    }
    default: {  // an extended number, or its single or double image
      const Float80 x = operand(r);
      put_little(mem, x.sig, 8);
      put_little(mem + 8, x.se, 2);
      if (r.bits() & 1) {
        const uint32_t f = uint32_t(r.bits() & 1 ? x.sig >> 40 & 0x7FFFFF : 0) |
                           uint32_t(x.sign()) << 31 | uint32_t(r.below(256)) << 23;
        put_little(mem, f, 4);
      }
    }
  }
}

// An FNSAVE image: random registers (some empty), TOP, condition codes and
// control word, with no exception flagged, so that the host does not trap.
void state(Rng& r, uint8_t s[108]) {
  memset(s, 0, 108);
  static const uint16_t kPrecision[] = {0x000, 0x200, 0x300, 0x300};
  uint16_t cw = uint16_t(kPrecision[r.below(4)] | r.below(4) << 10 | 0x40 | (r.below(4) ? 0x3F : r.below(64)));
  put_little(s, cw, 2);
  const unsigned top = r.below(8);
  put_little(s + 4, uint16_t(top << 11 | (r.bits() & 0x4700)), 2);
  uint16_t tw = 0;
  const unsigned empties = r.below(4);
  for (int i = 0; i < 8; ++i) {
    const bool empty = empties == 0 ? (r.below(8) == 0) : empties == 1 ? i >= int(2 + r.below(7)) : false;
    if (empty) tw = uint16_t(tw | 3 << (2 * ((top + i) & 7)));
    const Float80 x = operand(r);
    put_little(s + 28 + 10 * i, x.sig, 8);
    put_little(s + 36 + 10 * i, x.se, 2);
  }
  put_little(s + 8, tw, 2);
}

std::string hex(const uint8_t* b, int n) {
  std::string out;
  char t[4];
  for (int i = n - 1; i >= 0; --i) {
    snprintf(t, sizeof t, "%02x", b[i]);
    out += t;
  }
  return out;
}

// The ulps between two finite extended numbers of the same sign.
uint64_t ulps(Float80 a, Float80 b) {
  if (a == b) return 0;
  if (a.sign() != b.sign() || a.exp() == 0x7FFF || b.exp() == 0x7FFF) return UINT64_MAX;
  auto key = [](Float80 x) {
    return (unsigned __int128)(x.exp()) << 63 | (x.sig & ~(1ull << 63)) |
           (unsigned __int128)(x.exp() == 0 && (x.sig >> 63)) << 63;
  };
  const auto ka = key(a), kb = key(b);
  const auto d = ka > kb ? ka - kb : kb - ka;
  return d > UINT64_MAX ? UINT64_MAX : uint64_t(d);
}

// Every encoding worth comparing (the reserved ones and the SSE3 FISTTP stay out;
// the environment's pointer fields differ by nature and are compared apart).
std::vector<std::pair<uint8_t, uint8_t>> encodings() {
  std::vector<std::pair<uint8_t, uint8_t>> v;
  for (int op = 0xD8; op <= 0xDF; ++op) {
    for (int r = 0; r < 8; ++r) {
      const bool skip = (op == 0xD9 && (r == 1 || r == 4 || r == 6)) || (op == 0xDB && (r == 1 || r == 4 || r == 6)) ||
                        (op == 0xDD && (r == 1 || r == 4 || r == 5 || r == 6)) || (op == 0xDF && r == 1);
      if (!skip) v.push_back({uint8_t(op), uint8_t(r << 3)});
    }
  }
  auto add_rows = [&](int op, int from, int to) {
    for (int m = from; m <= to; ++m) v.push_back({uint8_t(op), uint8_t(m)});
  };
  add_rows(0xD8, 0xC0, 0xFF);
  add_rows(0xD9, 0xC0, 0xD0);
  add_rows(0xD9, 0xD8, 0xE1);
  add_rows(0xD9, 0xE4, 0xE5);
  add_rows(0xD9, 0xE8, 0xEE);
  add_rows(0xD9, 0xF0, 0xFF);
  add_rows(0xDA, 0xC0, 0xDF);
  add_rows(0xDA, 0xE9, 0xE9);
  add_rows(0xDB, 0xC0, 0xDF);
  add_rows(0xDB, 0xE2, 0xE3);
  add_rows(0xDB, 0xE8, 0xF7);
  add_rows(0xDC, 0xC0, 0xFF);
  add_rows(0xDD, 0xC0, 0xCF);
  add_rows(0xDD, 0xD0, 0xEF);
  add_rows(0xDE, 0xC0, 0xD7);
  add_rows(0xDE, 0xD9, 0xD9);
  add_rows(0xDE, 0xE0, 0xFF);
  add_rows(0xDF, 0xC0, 0xDF);
  add_rows(0xDF, 0xE0, 0xE0);
  add_rows(0xDF, 0xE8, 0xF7);
  return v;
}

bool transcendental(uint8_t op, uint8_t m) {
  return op == 0xD9 && (m == 0xF0 || m == 0xF1 || m == 0xF2 || m == 0xF3 || m == 0xF9 || m == 0xFB ||
                        m == 0xFE || m == 0xFF);
}

// F2XM1 and FYL2XP1 are defined on part of the line only.
bool outside_domain(uint8_t op, uint8_t m, const uint8_t s[108]) {
  if (op != 0xD9 || (m != 0xF0 && m != 0xF9)) return false;
  const Float80 x{little(s + 28, 8), uint16_t(little(s + 36, 2))};
  if (x.exp() == 0x7FFF || x.is_unsupported()) return false;
  const int e = x.exp() - 16383;
  if (m == 0xF0) return e >= 0 && !(e == 0 && x.sig == 1ull << 63);
  return e >= -1 || (e == -2 && x.sig >= 0x95f619980c4336f7ull);  // 1 - sqrt(2)/2
}

struct Tally {
  uint64_t worst = 0;
  std::string worst_case;
  unsigned inexact = 0;  // cases within the tolerance but not bit for bit
};

TEST(FpuDifferential, EveryInstructionAgreesWithTheHostBitForBit) {
  HostX87 host;
  if (!host.available()) GTEST_SKIP() << "no executable memory for the host's x87";
  const char* env = getenv("TESSERA_X87_CASES");
  const unsigned cases = env ? unsigned(strtoul(env, nullptr, 10)) : 1000;
  const char* seed = getenv("TESSERA_X87_SEED");
  Rng rng(seed ? strtoull(seed, nullptr, 10) : 20270104);
  Tally trig;
  unsigned reported = 0, compared = 0;
  for (const auto& [op, modrm] : encodings()) {
    unsigned per_encoding = 0;
    for (unsigned c = 0; c < cases; ++c) {
      uint8_t s[108], mem[16];
      state(rng, s);
      memory_operand(rng, mem);
      const uint32_t eflags = uint32_t(rng.bits());
      if (outside_domain(op, modrm, s)) continue;
      uint8_t hs[108], os[108], hm[16], om[16];
      memcpy(hs, s, 108), memcpy(os, s, 108), memcpy(hm, mem, 16), memcpy(om, mem, 16);
      Fpu fpu(FpuModel::pentium);
      const auto h = host.run(op, modrm, hs, hm, eflags);
      const auto o = run_ours(fpu, op, modrm, os, om, eflags);
      ++compared;
      // The image without its pointer fields (bytes 12-27).
      bool same = !memcmp(hs, os, 12) && !memcmp(hs + 28, os + 28, 80) && !memcmp(hm, om, 16) &&
                  (h.eflags & 0x8D5) == (o.eflags & 0x8D5) &&
                  (op != 0xDF || modrm != 0xE0 || h.ax == o.ax);
      if (!same && transcendental(op, modrm)) {
        // Within ulps: the registers may differ in their last bits, PE and C1 with them.
        bool close = !memcmp(hs, os, 4) && !memcmp(hs + 8, os + 8, 4) &&
                     ((little(hs + 4, 2) ^ little(os + 4, 2)) & ~0x0220) == 0;
        for (int i = 0; i < 8 && close; ++i) {
          const Float80 a{little(hs + 28 + 10 * i, 8), uint16_t(little(hs + 36 + 10 * i, 2))};
          const Float80 b{little(os + 28 + 10 * i, 8), uint16_t(little(os + 36 + 10 * i, 2))};
          const uint64_t u = ulps(a, b);
          close = u <= 2;
          if (u > trig.worst && u != UINT64_MAX) {
            trig.worst = u;
            trig.worst_case = hex(s + 28, 10) + " " + hex(s + 38, 10);
          }
        }
        if (close) {
          ++trig.inexact;
          continue;
        }
      }
      if (!same) ++per_encoding;
      if (!same && per_encoding <= 2 && reported++ < 40) {
        ADD_FAILURE() << std::hex << "op " << int(op) << " " << int(modrm) << "\n  in   st0 "
                      << hex(s + 28, 10) << " st1 " << hex(s + 38, 10) << " cw " << hex(s, 2) << " sw "
                      << hex(s + 4, 2) << " tw " << hex(s + 8, 2) << " mem " << hex(mem, 10)
                      << "\n  host st0 " << hex(hs + 28, 10) << " st1 " << hex(hs + 38, 10) << " cw "
                      << hex(hs, 2) << " sw " << hex(hs + 4, 2) << " tw " << hex(hs + 8, 2) << " mem "
                      << hex(hm, 10) << " ax " << h.ax << " fl " << (h.eflags & 0x8D5) << "\n  ours st0 "
                      << hex(os + 28, 10) << " st1 " << hex(os + 38, 10) << " cw " << hex(os, 2) << " sw "
                      << hex(os + 4, 2) << " tw " << hex(os + 8, 2) << " mem " << hex(om, 10) << " ax "
                      << o.ax << " fl " << (o.eflags & 0x8D5);
      }
    }
  }
  printf("%u cases compared; transcendentals: %u within their ulps but not bit for bit, worst %" PRIu64
         " ulp%s%s\n",
         compared, trig.inexact, trig.worst, trig.worst_case.empty() ? "" : " at ", trig.worst_case.c_str());
  EXPECT_EQ(reported, 0u);
}

}  // namespace
}  // namespace machine::x87
