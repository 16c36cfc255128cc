/*
 * Keeps the clock as one signed count of local microseconds since 1980, tied to the machine time
 * each caller passes in. The setters check their fields, build a new count from a day number and a
 * time of day, and re-base the clock on it; reading splits the count back up. The calendar helpers
 * count days from 1970, so callers shift by kEpoch1980 in both directions.
 */
#include "machine/bios/clock.h"

#include <chrono>
#include <ctime>

namespace machine {

namespace {

constexpr int64_t kDayUs = 86400LL * 1000000;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so a leap day falls at the very end; January and February count
  // with the year before.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = unsigned(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 gives 584388 and doe is 135080; their sum less 719468 is 0.
  return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days before dividing. On an era's last day, 146096 - 100 + 4 - 1 = 145999
  // gives year 399; without the last term it would give 400.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

const int64_t kEpoch1980 = days_from_civil(1980, 1, 1);

// Plain division rounds toward zero, which would put a moment just before 1980 in day 0 instead of
// day -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t day_start(int64_t local) { return floor_div(local, kDayUs) * kDayUs; }

int64_t from_parts(int64_t days, unsigned h, unsigned mi, unsigned s, unsigned hs) {
  return days * kDayUs + ((h * 60LL + mi) * 60 + s) * 1000000 + hs * 10000LL;
}

}  // namespace

bool PcClock::valid_date(uint16_t year, uint8_t month, uint8_t day) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap);
}

void PcClock::start_from_host(uint64_t machine_us) {
  using namespace std::chrono;
  auto now = system_clock::now();
  time_t secs = system_clock::to_time_t(now);
  int64_t micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
  if (micros < 0) micros += 1000000;
  tm lt{};
  localtime_r(&secs, &lt);
  int64_t days = days_from_civil(lt.tm_year + 1900, unsigned(lt.tm_mon + 1), unsigned(lt.tm_mday));
  // A leap second (60) is held at 59.
  int64_t local = from_parts(days - kEpoch1980, unsigned(lt.tm_hour), unsigned(lt.tm_min),
                             unsigned(lt.tm_sec > 59 ? 59 : lt.tm_sec), 0) + micros;
  set_local(local, machine_us);
}

bool PcClock::start_at(const ClockTime& t, uint64_t machine_us) {
  // t.weekday is ignored, as read() derives it from the date.
  if (!valid_date(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
      t.hundredths > 99)
    return false;
  int64_t days = days_from_civil(t.year, t.month, t.day) - kEpoch1980;
  set_local(from_parts(days, t.hour, t.minute, t.second, t.hundredths), machine_us);
  return true;
}

ClockTime PcClock::read(uint64_t machine_us) const {
  int64_t local = local_us(machine_us);
  int64_t days = floor_div(local, kDayUs);
  int64_t in_day = local - days * kDayUs;
  int64_t y;
  unsigned m, d;
  civil_from_days(days + kEpoch1980, &y, &m, &d);
  ClockTime t;
  t.year = uint16_t(y < 0 ? 0 : y > 0xFFFF ? 0xFFFF : y);
  t.month = uint8_t(m);
  t.day = uint8_t(d);
  // The second +7 and %7 keep days before 1980 in range: day -3 gives 6, a Saturday.
  t.weekday = uint8_t(((days + 2) % 7 + 7) % 7);  // 1980-01-01 was a Tuesday
  // 01:02:03.04 is 372304 hundredths: 360000 make an hour, 6000 a minute.
  int64_t cs = in_day / 10000;
  t.hundredths = uint8_t(cs % 100);
  t.second = uint8_t(cs / 100 % 60);
  t.minute = uint8_t(cs / 6000 % 60);
  t.hour = uint8_t(cs / 360000);
  return t;
}

bool PcClock::set_date(uint16_t year, uint8_t month, uint8_t day, uint64_t machine_us) {
  if (!valid_date(year, month, day)) return false;
  int64_t local = local_us(machine_us);
  int64_t time_of_day = local - day_start(local);
  int64_t days = days_from_civil(year, month, day) - kEpoch1980;
  set_local(days * kDayUs + time_of_day, machine_us);
  return true;
}

bool PcClock::set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths,
                        uint64_t machine_us) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return false;
  // The current day stays, while microseconds below a hundredth restart at zero.
  int64_t days = floor_div(local_us(machine_us), kDayUs);
  set_local(from_parts(days, hour, minute, second, hundredths), machine_us);
  return true;
}

}  // namespace machine
