/*
 * Works out from three bytes of line bits, requested, in service and masked, which interrupt may
 * reach the CPU. acknowledge() moves a line from requested to in service, where it holds back
 * itself and the lower priorities until an EOI clears it. An ICW1 restarts the set-up, and the
 * next writes to the odd port are then taken as initialisation words before that port sets the
 * mask again.
 */
#include "machine/bios/pic.h"

namespace machine {

namespace {
// A line's own bit and every line of a higher priority.
uint8_t at_or_above(int line) { return uint8_t((2 << line) - 1); }
}  // namespace

int Pic::pending() const {
  uint8_t want = uint8_t(irr_ & ~imr_);
  for (int line = 0; line < 8; ++line) {
    if (isr_ & (1 << line)) return -1;
    if (want & (1 << line)) return line;
  }
  return -1;
}

bool Pic::can_deliver(int line) const {
  uint8_t bit = uint8_t(1 << line);
  return (irr_ & bit) && !(imr_ & bit) && !(isr_ & at_or_above(line));
}

uint8_t Pic::acknowledge(int line) {
  uint8_t bit = uint8_t(1 << line);
  irr_ &= uint8_t(~bit);
  isr_ |= bit;
  return uint8_t(base_ + line);
}

uint8_t Pic::port_in(int offset) const {
  if (offset & 1) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::port_out(int offset, uint8_t value) {
  if (!(offset & 1)) {
    if (value & 0x10) {  // ICW1: start again
      imr_ = irr_ = isr_ = 0;
      read_isr_ = false;
      single_ = value & 0x02;
      needs_icw4_ = value & 0x01;
      init_step_ = 2;
    } else if (value & 0x08) {  // OCW3: which register port 0 reads
      if (value & 0x02) read_isr_ = value & 0x01;
    } else if ((value & 0x60) == 0x60) {  // specific EOI
      end_of_interrupt(value & 7);
    } else if (value & 0x20) {  // non-specific EOI: the highest in service
      for (int line = 0; line < 8; ++line) {
        if (isr_ & (1 << line)) {
          end_of_interrupt(line);
          break;
        }
      }
    }
    return;
  }
  switch (init_step_) {
    case 2:
      base_ = value & 0xF8;
      init_step_ = !single_ ? 3 : needs_icw4_ ? 4 : 0;
      break;
    case 3:
      init_step_ = needs_icw4_ ? 4 : 0;
      break;
    case 4:
      init_step_ = 0;
      break;
    default:
      imr_ = value;
  }
}

}  // namespace machine
