#include "machine/bios/speaker.h"

namespace machine {

// Bit 4 (memory refresh) and bit 5 (channel 2 output) flip on every read, so
// that loops waiting for them to change come to an end.
uint8_t Speaker::port_in() {
  ++toggles_;
  return uint8_t((port61_ & 0x0F) | ((toggles_ & 1) ? 0x30 : 0x00));
}

void Speaker::port_out(uint8_t value, uint32_t channel2_hz) {
  port61_ = value;
  retune(channel2_hz);
}

void Speaker::retune(uint32_t channel2_hz) { update((port61_ & 3) == 3 ? channel2_hz : 0); }

void Speaker::update(uint32_t hz) {
  if (hz == hz_) return;
  hz_ = hz;
  if (on_change_) on_change_(hz);
}

}  // namespace machine
