// The A20 line as an AT drives it: on while the keyboard controller's output
// port or the fast gate at port 92h holds bit 1; off, addresses wrap at 1 MiB.
#pragma once
#include <cstdint>

#include "machine/memory/memory.h"

namespace machine {

class A20Gate {
 public:
  explicit A20Gate(Memory& mem) : mem_(mem) {}

  bool on() const { return mem_.a20(); }
  // Port 92h: bit 1 the gate; bit 0 (a fast reset) is not kept.
  uint8_t port92() const { return fast_ ? 0x02 : 0x00; }
  void write_port92(uint8_t v) { fast_ = v & 0x02; apply(); }
  // The controller's output port bit, as its D1h command writes it.
  void set_controller(bool on) { controller_ = on; apply(); }
  bool controller() const { return controller_; }
  // Both ways at once, as the BIOS (INT 15h 24xxh) and the XMS driver switch it.
  void set(bool on) {
    fast_ = controller_ = on;
    apply();
  }

 private:
  void apply() { mem_.set_a20(fast_ || controller_); }

  Memory& mem_;
  bool fast_ = false;
  bool controller_ = false;
};

}  // namespace machine
