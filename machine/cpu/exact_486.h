// The 486 and Pentium additions to the 0Fh map (exact_486.cpp).
#pragma once
#include <cstdint>

#include "machine/cpu/model.h"

namespace machine {

struct Core;

// CR4.TSD (the Pentium's CR4): RDTSC outside ring 0 raises #GP(0).
constexpr uint32_t kCr4Tsd = 1u << 2;

// Runs 0Fh `op` if model M has it beyond the 386's map; false leaves the
// opcode to the 386's map (which raises #UD for what it lacks).
template <Model M>
bool run_0f_later(Core& c, uint8_t op);

// INVLPG (0Fh 01h /7, the 486 on): drops the TLB entry of the operand's page.
void invalidate_page(Core& c);

// The time-stamp counter (Pentium): the instructions run, as WRMSR moved it.
uint64_t time_stamp(const Core& c);

}  // namespace machine
