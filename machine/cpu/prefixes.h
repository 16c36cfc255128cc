// How many prefixes an instruction may carry: the 286 limits an instruction
// to ten bytes, the 8086 has no limit.
#pragma once
#include <array>

#include "machine/cpu/core.h"

namespace machine {

namespace detail {

// Bytes of an instruction after its opcode, without the ModR/M displacement:
// bit 7 set when a ModR/M byte follows, the low bits count immediate bytes.
constexpr uint8_t kModrm = 0x80;
constexpr auto kOperandBytes = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 0x40; ++op) {
    if ((op & 7) < 4) t[op] = kModrm;
    else if ((op & 7) == 4) t[op] = 1;
    else if ((op & 7) == 5) t[op] = 2;
  }
  t[0x0F] = kModrm | 1;  // 286 system instructions: second opcode byte, ModR/M
  t[0x62] = t[0x63] = kModrm;
  t[0x68] = 2, t[0x69] = kModrm | 2, t[0x6A] = 1, t[0x6B] = kModrm | 1;
  for (int op = 0x70; op < 0x80; ++op) t[op] = 1;
  t[0x80] = t[0x82] = t[0x83] = kModrm | 1, t[0x81] = kModrm | 2;
  for (int op = 0x84; op < 0x90; ++op) t[op] = kModrm;
  t[0x9A] = 4;
  t[0xA0] = t[0xA1] = t[0xA2] = t[0xA3] = 2, t[0xA8] = 1, t[0xA9] = 2;
  for (int op = 0xB0; op < 0xB8; ++op) t[op] = 1;
  for (int op = 0xB8; op < 0xC0; ++op) t[op] = 2;
  t[0xC0] = t[0xC1] = kModrm | 1, t[0xC2] = 2, t[0xC4] = t[0xC5] = kModrm;
  t[0xC6] = kModrm | 1, t[0xC7] = kModrm | 2, t[0xC8] = 3, t[0xCA] = 2, t[0xCD] = 1;
  for (int op = 0xD0; op < 0xD4; ++op) t[op] = kModrm;
  t[0xD4] = t[0xD5] = 1;
  for (int op = 0xD8; op < 0xE0; ++op) t[op] = kModrm;
  for (int op = 0xE0; op < 0xE8; ++op) t[op] = 1;
  t[0xE8] = t[0xE9] = 2, t[0xEA] = 4, t[0xEB] = 1;
  t[0xF6] = t[0xF7] = t[0xFE] = t[0xFF] = kModrm;
  return t;
}();

}  // namespace detail

// The 8086 takes any number of prefixes; the run ends the instruction after a
// few, so that a segment full of them still reaches instruction boundaries.
// The 286 raises INT 13 for an instruction longer than ten bytes.
template <bool k86>
bool Core::prefix_overflow(unsigned count) {
  if (k86) return count >= 16;
  if (count < 5) return false;  // nothing else is longer than six bytes
  const uint16_t cs = s[CS];
  const uint8_t op = rd8(cs, ip);
  const uint8_t spec = detail::kOperandBytes[op];
  unsigned length = 1 + (spec & 0x7F);
  if (spec & detail::kModrm) {
    uint16_t at = uint16_t(ip + 1 + (op == 0x0F));
    const uint8_t m = rd8(cs, at);
    length += 1 + (m >= 0xC0 ? 0 : (m & 0xC7) == 0x06 || (m & 0xC0) == 0x80 ? 2 : (m & 0xC0) == 0x40);
    if ((op == 0xF6 || op == 0xF7) && (m & 0x38) < 0x10) length += op == 0xF6 ? 1 : 2;
  }
  if (count + length <= 10) return false;
  fault(13);
  return true;
}

}  // namespace machine
