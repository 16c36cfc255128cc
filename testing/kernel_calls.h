// Helpers for the kernel's tests: a machine and INT 21h calls by register.
#pragma once
#include <cstdint>

#include "machine/kernel/arena.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace tessera_testing {

struct Dos {
  machine::Machine m;

  machine::Kernel& k() { return m.kernel(); }
  machine::Memory& mem() { return m.mem(); }

  machine::Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0,
            uint16_t ds = 0) {
    machine::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    r.ds = ds;
    m.interrupt(0x21, r);
    return r;
  }

  uint16_t first_mcb() {
    machine::Regs r = call(0x5200);
    return mem().rw(r.es, uint16_t(r.bx - 2));
  }
  machine::Mcb mcb(uint16_t seg) { return machine::Mcb{mem(), seg}; }
};

}  // namespace tessera_testing
