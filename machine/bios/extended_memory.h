// What an AT BIOS says and does about the memory above 1 MiB (INT 15h):
// 88h its size, E801h its size in two parts, 87h a block move by linear
// address, and 2400h-2403h the A20 gate.
#pragma once
#include "machine/cpu/regs.h"
#include "machine/memory/a20_gate.h"
#include "machine/memory/memory.h"

namespace machine::extended_memory {

// False when AH/AX names none of these functions.
bool service(Regs& r, Memory& mem, A20Gate& a20);

// KB of memory above 1 MiB.
inline uint32_t extended_kb(const Memory& mem) { return (mem.size() - Memory::kOneMiB) >> 10; }

}  // namespace machine::extended_memory
