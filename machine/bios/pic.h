// An 8259 interrupt controller as a PC programs it through two ports (20h
// and 21h for the master): requests from the devices, the mask, the
// in-service bits that an end of interrupt (EOI) clears, fixed priority
// (line 0 first) and the initialisation words that set the vector base.
#pragma once
#include <cstdint>

namespace machine {

class Pic {
 public:
  explicit Pic(uint8_t base, uint8_t mask) : base_(base), imr_(mask) {}

  // A device raises its line (edge triggered: the request stays until taken).
  void raise(int line) { irr_ |= uint8_t(1 << line); }
  // The line the CPU would be interrupted for now, or -1: requested, not
  // masked, and no line of the same or a higher priority in service.
  int pending() const;
  // True when `line` could interrupt now, whatever else is requested.
  bool can_deliver(int line) const;
  // The CPU takes line n: its request becomes in service; its vector.
  uint8_t acknowledge(int line);
  // The end of line n's handler (a specific EOI).
  void end_of_interrupt(int line) { isr_ &= uint8_t(~(1 << line)); }

  uint8_t base() const { return base_; }

  // Offsets 0 and 1 from the controller's first port.
  uint8_t port_in(int offset) const;
  void port_out(int offset, uint8_t value);

 private:
  uint8_t base_;
  uint8_t imr_;
  uint8_t irr_ = 0, isr_ = 0;
  bool read_isr_ = false;
  int init_step_ = 0;  // initialisation words still expected: 2, 3, 4
  bool single_ = false, needs_icw4_ = false;
};

}  // namespace machine
