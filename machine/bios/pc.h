// The PC side of the machine: video, keyboard, timer and speaker, and the
// console that the kernel's CON device and console functions use.
#pragma once
#include <cstdint>

#include "machine/cpu/regs.h"

namespace machine {

class Machine;

class Pc {
 public:
  explicit Pc(Machine& m);
  ~Pc();

  // INT 21h AH 01h-0Ch, routed here by the kernel.
  void dos_console(Regs& r);

  // The CON device as handles see it. con_read returns the bytes of a cooked
  // line (at most n), or 0 at end of input.
  int con_read(uint8_t* buf, int n);
  void con_write(const uint8_t* buf, int n);
  bool con_input_ready();
  bool con_input_eof();

  // I/O ports as the CPU's IN and OUT reach them; unhandled ports read FFh.
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);

  // A hardware interrupt waiting to be delivered (its vector number, taken
  // from the queue), or -1. The CPU asks between instructions when IF is set.
  int take_interrupt();

 private:
  Machine& m_;
};

}  // namespace machine
