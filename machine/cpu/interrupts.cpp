// Interrupts and exceptions in real mode: the frame (FLAGS, CS, IP) on the
// stack and the vector from the table at address 0.
#include "machine/cpu/core.h"

namespace machine {

void Core::interrupt(uint8_t n) {
  push_frame(f.get());
  push_frame(s[CS]);
  push_frame(ip);
  f.put(IF | TF, false);
  ip = rd16(0, uint16_t(n * 4));
  load_segment(CS, rd16(0, uint16_t(n * 4 + 2)));
  halted = false;
}

// A fault points at the instruction that raised it, which has changed
// nothing the processor keeps when it faults but the flags it set; SP comes
// back as the instruction found it.
void Core::raise(const Fault& fault) {
  ip = ip_start;
  r[SP].x = sp_start;
  interrupt(fault.vector);
}

}  // namespace machine
