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

 private:
  Machine& m_;
};

}  // namespace machine
