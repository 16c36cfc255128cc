// Helpers for the kernel's tests: a machine and INT 21h calls by register.
#pragma once
#include <cstdint>
#include <string>

#include "machine/kernel/arena.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace tessera_testing {

// 4B00h (load and run) of `path` with the command tail `tail`: the name at
// seg:0, the tail at seg:100h, the parameter block at seg:200h and its two
// FCBs (empty) at seg:300h. Carry and AX as DOS leaves them.
inline machine::Regs exec_program(machine::Machine& m, uint16_t seg, const std::string& path,
                                  const std::string& tail = "") {
  machine::Memory& mem = m.mem();
  mem.write_asciiz(seg, 0, path);
  mem.wb(seg, 0x100, uint8_t(tail.size()));
  mem.write(seg, 0x101, tail.data(), tail.size());
  mem.wb(seg, uint16_t(0x101 + tail.size()), '\r');
  const uint16_t block[7] = {0, 0x100, seg, 0x300, seg, 0x300, seg};
  for (int i = 0; i < 7; ++i) mem.ww(seg, uint16_t(0x200 + 2 * i), block[i]);
  machine::Regs r;
  r.ax = 0x4B00;
  r.ds = r.es = seg;
  r.dx = 0;
  r.bx = 0x200;
  m.interrupt(0x21, r);
  return r;
}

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
