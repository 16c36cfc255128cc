// What the CPU asks of the PC around it: the I/O ports, the interrupt
// controller's next request and a wait for it. The PC implements it
// (machine.cpp); without one the CPU runs bare (test vectors, ROM images):
// ports read FFh, writes go nowhere and no external interrupt arrives.
#pragma once
#include <cstdint>

namespace machine {

class Bus {
 public:
  virtual uint8_t port_in(uint16_t port) = 0;
  virtual void port_out(uint16_t port, uint8_t value) = 0;
  // The vector of the external interrupt to take now, or -1; asked with
  // interrupts off too, so that the PC looks at the host now and then.
  virtual int take_interrupt(bool enabled) = 0;
  // A halted CPU waits: for the next interrupt, or a moment with interrupts off.
  virtual void idle(bool enabled) = 0;
  virtual ~Bus() = default;
};

}  // namespace machine
