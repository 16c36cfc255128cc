/*
 * Derives the BIOS tick count and the timer channels' counters from machine time instead of
 * stepping them. The tick count is a base plus the ticks elapsed since base_us_, and ticks()
 * writes it to the BIOS data area. Delivery is tracked apart from it: once tick_due() holds,
 * tick_delivered() must be called to schedule the next tick.
 */
#include "machine/bios/timer.h"

#include <ctime>

#include "machine/bios/bda.h"
#include "machine/machine.h"

namespace machine {

Timer::Timer(Machine& m) : m_(m) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  uint64_t seconds = uint64_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  base_ticks_ = seconds * kPitHz / 65536;
  base_us_ = m_.now_us();
  delivered_ = elapsed_ticks();
  schedule_next_tick();
  ticks();
}

uint64_t Timer::elapsed_ticks() const {
  unsigned __int128 us = m_.now_us() - base_us_;
  // The product needs 128 bits: in 64 it would overflow after about 179 days of machine time.
  return uint64_t(us * kPitHz / (65536ull * 1000000ull));
}

// The first microsecond at which elapsed_ticks() passes the one delivered.
void Timer::schedule_next_tick() {
  unsigned __int128 clocks = (unsigned __int128)(delivered_ + 1) * 65536ull * 1000000ull;
  // Rounded up, so the first tick is due at 54926 us, not 54925. Rounded down, tick_delivered()
  // could find the count unchanged and leave the same tick due again.
  next_tick_us_ = base_us_ + uint64_t((clocks + kPitHz - 1) / kPitHz);
}

uint32_t Timer::ticks() {
  uint64_t total = base_ticks_ + elapsed_ticks();
  uint64_t days = total / kTicksPerDay;
  // days_seen_ makes each midnight raise the flag once, however often this is called; the flag
  // then stays up until it is taken or the count is set.
  if (days > days_seen_) {
    days_seen_ = days;
    midnight_ = true;
  }
  uint32_t t = uint32_t(total % kTicksPerDay);
  m_.mem().ww(bda::kSeg, bda::kTicks, uint16_t(t));
  m_.mem().ww(bda::kSeg, bda::kTicks + 2, uint16_t(t >> 16));
  m_.mem().wb(bda::kSeg, bda::kMidnight, midnight_ ? 1 : 0);
  return t;
}

void Timer::set_ticks(uint32_t t) {
  base_us_ = m_.now_us();
  base_ticks_ = t % kTicksPerDay;
  delivered_ = 0;
  schedule_next_tick();
  days_seen_ = 0;
  midnight_ = false;
  ticks();
}

bool Timer::take_midnight() {
  // Brings the flag up to date first, so that a midnight passed since the last call is reported
  // now.
  ticks();
  bool was = midnight_;
  midnight_ = false;
  m_.mem().wb(bda::kSeg, bda::kMidnight, 0);
  return was;
}

bool Timer::tick_due() const { return m_.now_us() >= next_tick_us_; }

// Missed ticks are not made up: the count itself follows the clock.
void Timer::tick_delivered() {
  delivered_ = elapsed_ticks();
  schedule_next_tick();
  ticks();
}

uint16_t Timer::count(int ch) const {
  uint64_t period = ch_[ch].reload ? ch_[ch].reload : 65536;
  unsigned __int128 clocks = (unsigned __int128)m_.now_us() * kPitHz / 1000000;
  // Counts down from the period: with a reload of 1000, 1250 clocks leave 750. A full period of
  // 65536 reads as 0.
  return uint16_t(period - uint64_t(clocks % period));
}

uint8_t Timer::port_in(uint16_t port) {
  int n = port - 0x40;
  if (n < 0 || n > 2) return 0xFF;
  Channel& c = ch_[n];
  uint16_t value = c.latched ? c.latch : count(n);
  bool high = c.access == 2 || (c.access == 3 && c.high_next);
  if (c.access == 3) c.high_next = !c.high_next;
  // In low-then-high access the latch must survive the low byte, so it is released only once the
  // high byte is read; otherwise one read releases it.
  if (c.access != 3 || !c.high_next) c.latched = false;
  return high ? uint8_t(value >> 8) : uint8_t(value);
}

void Timer::port_out(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    int n = value >> 6;
    if (n == 3) return;  // read-back command: not kept
    Channel& c = ch_[n];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      // Freezes the count so that the two byte reads belong to the same moment.
      c.latch = count(n);
      c.latched = true;
    } else {
      c.access = access;
    }
    c.high_next = false;
    return;
  }
  int n = port - 0x40;
  if (n < 0 || n > 2) return;
  Channel& c = ch_[n];
  bool high = c.access == 2 || (c.access == 3 && c.high_next);
  // Each write replaces one half at once: A9h then 04h makes 04A9h, which on channel 2 is 1193182
  // / 1193 = 1000 Hz.
  c.reload = high ? uint16_t((c.reload & 0x00FF) | value << 8) : uint16_t((c.reload & 0xFF00) | value);
  if (c.access == 3) c.high_next = !c.high_next;
}

uint32_t Timer::channel2_hz() const {
  uint32_t divisor = ch_[2].reload ? ch_[2].reload : 65536;
  return kPitHz / divisor;
}

}  // namespace machine
