// Binds the shell's DOS layer to a machine. Only the launcher and tests use it.
#pragma once
#include <cstdint>

namespace machine { class Machine; }

namespace dos {

// The shell runs as the process whose PSP is `psp` on machine `m`.
void attach(machine::Machine* m, uint16_t psp);

}  // namespace dos
