// The speaker behind port 61h: it sounds channel 2's tone while both the
// timer gate (bit 0) and the speaker data bit (bit 1) are set.
#pragma once
#include <cstdint>
#include <functional>

namespace machine {

class Speaker {
 public:
  // Called with the tone's frequency when it starts or changes, 0 when it stops.
  explicit Speaker(std::function<void(uint32_t)> on_change) : on_change_(std::move(on_change)) {}

  uint8_t port_in();
  void port_out(uint8_t value, uint32_t channel2_hz);
  // Channel 2 was reprogrammed: a sounding tone changes pitch.
  void retune(uint32_t channel2_hz);

  uint32_t sounding_hz() const { return hz_; }

 private:
  void update(uint32_t hz);

  std::function<void(uint32_t)> on_change_;
  uint8_t port61_ = 0;
  uint8_t toggles_ = 0;
  uint32_t hz_ = 0;
};

}  // namespace machine
