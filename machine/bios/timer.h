// The programmable interval timer and the BIOS tick count: channel 0 drives
// the 18.2065 Hz tick (INT 08h), channel 2 the speaker's tone.
#pragma once
#include <cstdint>

#include "machine/memory/memory.h"

namespace machine {

class Machine;

class Timer {
 public:
  static constexpr uint32_t kPitHz = 1193182;
  static constexpr uint32_t kTicksPerDay = 0x1800B0;

  explicit Timer(Machine& m);

  // Ticks since midnight now, also stored at 0040:006C.
  uint32_t ticks();
  void set_ticks(uint32_t ticks);
  // The midnight flag, cleared by reading it (INT 1Ah 00h).
  bool take_midnight();

  // The machine time (now_us) at which the next INT 08h is due; the CPU
  // compares against it between slices.
  uint64_t next_tick_us() const { return next_tick_us_; }
  bool tick_due() const;
  void tick_delivered();

  // Ports 40h-43h.
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);
  // Channel 2's frequency in Hz (for the speaker).
  uint32_t channel2_hz() const;

 private:
  struct Channel {
    uint16_t reload = 0;  // 0 means 65536
    uint8_t access = 3;   // 1 low byte, 2 high byte, 3 low then high
    bool high_next = false;
    bool latched = false;
    uint16_t latch = 0;
  };
  uint64_t elapsed_ticks() const;
  void schedule_next_tick();
  uint16_t count(int ch) const;

  Machine& m_;
  uint64_t base_us_ = 0;
  uint64_t base_ticks_ = 0;  // ticks since the midnight before power-on at base_us_
  uint64_t delivered_ = 0;   // elapsed tick number last delivered as INT 08h
  uint64_t next_tick_us_ = 0;
  uint64_t days_seen_ = 0;
  bool midnight_ = false;
  Channel ch_[3];
};

}  // namespace machine
