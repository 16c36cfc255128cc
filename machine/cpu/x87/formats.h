// Conversions between the extended number and the formats in memory: single
// and double reals, 16/32/64-bit integers and 18-digit packed decimals.
#pragma once
#include <cstdint>

#include "machine/cpu/x87/float80.h"

namespace machine::x87 {

// Loads are exact; a denormal source raises DE, an SNaN IE (and is quieted).
Float80 from_single(uint32_t bits, uint16_t& flags);
Float80 from_double(uint64_t bits, uint16_t& flags);
Float80 from_integer(int64_t v);

// Stores round in the environment's direction to the format. The result is
// meaningful only where the call leaves no unmasked exception to the caller.
uint32_t to_single(Float80 x, Env& env);
uint64_t to_double(Float80 x, Env& env);
// An integer of `bytes` bytes; a NaN, infinity or out-of-range value raises
// IE and gives the integer indefinite (the most negative value).
int64_t to_integer(Float80 x, int bytes, Env& env);

// Packed decimal: 9 bytes of two digits each (low byte first) and a sign byte.
Float80 from_bcd(const uint8_t bcd[10]);
// False (with IE) for a NaN, an infinity or a value beyond 18 digits, and the
// decimal indefinite in `bcd`.
bool to_bcd(Float80 x, Env& env, uint8_t bcd[10]);

}  // namespace machine::x87
