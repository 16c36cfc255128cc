// The PC's clock: a local date and time that moves with the machine's time.
// INT 1Ah reads it, DOS reads and sets it (2Ah-2Dh). Setting the date or
// time moves an offset; the host clock is never touched.
#pragma once
#include <cstdint>

namespace machine {

// The clock's reading.
struct ClockTime {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, weekday = 2;  // weekday 0 = Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class PcClock {
 public:
  // Starts at the host's local time at machine time `machine_us`.
  void start_from_host(uint64_t machine_us);
  // Starts at a fixed time (tests, reproducible runs). False when t is invalid.
  bool start_at(const ClockTime& t, uint64_t machine_us);

  ClockTime read(uint64_t machine_us) const;
  // 2Bh and 2Dh: false (nothing changed) for an invalid date or time.
  bool set_date(uint16_t year, uint8_t month, uint8_t day, uint64_t machine_us);
  bool set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths,
                uint64_t machine_us);

  static bool valid_date(uint16_t year, uint8_t month, uint8_t day);

 private:
  // Local microseconds since 1980-01-01 00:00 at machine time 0.
  int64_t local_us(uint64_t machine_us) const { return base_us_ + int64_t(machine_us); }
  void set_local(int64_t local, uint64_t machine_us) { base_us_ = local - int64_t(machine_us); }

  int64_t base_us_ = 0;
};

}  // namespace machine
