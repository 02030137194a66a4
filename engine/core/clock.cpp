/*
 * Converts calendar readings to and from a count of civil seconds, and keeps the process-wide
 * clock built on that count. Date arithmetic goes through the count and back, so chrono's calendar
 * handles month lengths and leap years. A pinned clock is a base reading plus the whole seconds
 * its elapsed source has advanced since; a frozen one is the base alone. One mutex guards this
 * state and is held while the elapsed source runs, so a source must not call Clock::Now or the
 * setters.
 */
#include "engine/core/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "engine/core/log.h"

namespace qv {
namespace {

using namespace std::chrono;

constexpr long long kDay = 86400;

// Rounds toward negative infinity where C++ division truncates toward zero, which readings before
// 1970 need: -1 / 86400 truncates to 0, and the nonzero remainder with differing signs takes it to
// day -1.
long long FloorDiv(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

double SteadySeconds() { return duration<double>(steady_clock::now().time_since_epoch()).count(); }

struct State {
  std::mutex mutex;
  bool pinned = false;
  bool frozen = false;
  long long base = 0;        // civil seconds of the pinned reading
  double baseElapsed = 0.0;  // elapsed-source seconds when it was pinned
  std::function<double()> source;

  double Elapsed() const { return source ? source() : SteadySeconds(); }
  // The caller must hold the mutex. Fractions are floored: pinned at elapsed 5.0 and read at 7.9,
  // the clock has moved on 2 seconds.
  long long Reading() const {
    if (frozen) return base;
    return base + static_cast<long long>(std::floor(Elapsed() - baseElapsed));
  }
};

State& S() {
  static State s;
  return s;
}

LocalDateTime SystemNow() {
  std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm tm{};
  // Fills the caller's own tm, so threads do not share a result buffer as they would with
  // localtime.
  localtime_r(&t, &tm);
  LocalDateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  // A leap second reads as the last ordinary second.
  d.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  d.dayOfWeek = tm.tm_wday;
  return d;
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  // Out is written only on success, and signs or spaces are refused like any other non-digit.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<LocalDateTime> LocalDateTime::Make(int year, int month, int day, int hour, int minute,
                                                 int second) {
  year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  // ok() brings in the length of the month: 29 February 2023 fails, 29 February 2024 passes.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !ymd.ok() || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  LocalDateTime d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hour = hour;
  d.minute = minute;
  d.second = second;
  d.dayOfWeek = static_cast<int>(weekday{sys_days{ymd}}.c_encoding());
  return d;
}

std::optional<LocalDateTime> LocalDateTime::Parse(std::string_view text) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  // The length picks the form and is tested first, which keeps the fixed indices below within the
  // text.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
  if (!Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' ||
      !Digits(text, 8, 2, d))
    return std::nullopt;
  if (text.size() >= 16) {
    if ((text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, h) || text[13] != ':' ||
        !Digits(text, 14, 2, mi))
      return std::nullopt;
  }
  if (text.size() == 19 && (text[16] != ':' || !Digits(text, 17, 2, s))) return std::nullopt;
  // Well-formed but impossible dates such as 2026-02-30 are refused here.
  return Make(y, mo, d, h, mi, s);
}

LocalDateTime LocalDateTime::Date() const {
  // Flooring also finds midnight before 1970: 1969-12-31T12:00:00 is -43200, which goes down to
  // -86400.
  return FromCivilSeconds(FloorDiv(CivilSeconds(), kDay) * kDay);
}

LocalDateTime LocalDateTime::AddDays(int days) const {
  // Each civil day counts 86400 seconds, so the time of day is kept even across a daylight-saving
  // change.
  return FromCivilSeconds(CivilSeconds() + static_cast<long long>(days) * kDay);
}

LocalDateTime LocalDateTime::AddSeconds(long long seconds) const {
  return FromCivilSeconds(CivilSeconds() + seconds);
}

std::string LocalDateTime::ToIsoString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return buf;
}

long long LocalDateTime::CivilSeconds() const {
  sys_days days{year_month_day{std::chrono::year{year},
                               std::chrono::month{static_cast<unsigned>(month)},
                               std::chrono::day{static_cast<unsigned>(day)}}};
  return static_cast<long long>(days.time_since_epoch().count()) * kDay + hour * 3600LL +
         minute * 60LL + second;
}

LocalDateTime LocalDateTime::FromCivilSeconds(long long seconds) {
  long long days = FloorDiv(seconds, kDay);
  // Lies in 0..86399 because the day was floored: -1 second is day -1 with rest 86399, or 23:59:59
  // on 1969-12-31.
  long long rest = seconds - days * kDay;
  sys_days sd{std::chrono::days{days}};
  year_month_day ymd{sd};
  LocalDateTime d;
  d.year = static_cast<int>(ymd.year());
  d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  d.dayOfWeek = static_cast<int>(weekday{sd}.c_encoding());
  return d;
}

LocalDateTime Clock::Now() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.pinned) return SystemNow();
  return LocalDateTime::FromCivilSeconds(s.Reading());
}

bool Clock::Set(int year, int month, int day, int hour, int minute, int second) {
  auto at = LocalDateTime::Make(year, month, day, hour, minute, second);
  if (!at) {
    QV_LOG_ERROR("invalid clock setting " << year << '-' << month << '-' << day << ' ' << hour
                                          << ':' << minute << ':' << second << "; unchanged");
    return false;
  }
  Set(*at);
  return true;
}

void Clock::Set(const LocalDateTime& at) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // The frozen flag is left alone, so setting a frozen clock moves it but does not start it.
  s.pinned = true;
  s.base = at.CivilSeconds();
  s.baseElapsed = s.Elapsed();
}

bool Clock::SetFromString(std::string_view text) {
  auto at = LocalDateTime::Parse(text);
  if (!at) {
    QV_LOG_ERROR("cannot read the time '" << text
                                          << "' (want yyyy-MM-ddTHH:mm:ss); clock unchanged");
    return false;
  }
  Set(*at);
  return true;
}

void Clock::Reset() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // The elapsed source stays installed; only the pin and the freeze are undone.
  s.pinned = false;
  s.frozen = false;
}

void Clock::Freeze(bool frozen) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // A repeated call must change nothing: unfreezing a running clock would restart its measurement
  // and lose the time passed since it was pinned.
  if (frozen == s.frozen) return;
  if (frozen) {
    // Taken while the frozen flag is still false, so Reading includes the time run so far.
    s.base = s.pinned ? s.Reading() : SystemNow().CivilSeconds();
    s.pinned = true;
  } else {
    // Measures from now on; otherwise the whole frozen interval would be added at once.
    s.baseElapsed = s.Elapsed();
  }
  s.frozen = frozen;
}

bool Clock::IsPinned() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.pinned;
}

std::string Clock::FormatStamp(const LocalDateTime& at) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  return buf;
}

void Clock::SetElapsedSourceForTesting(std::function<double()> secondsSource) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Keep a running pinned clock at its current reading across the switch of sources.
  if (s.pinned && !s.frozen) s.base = s.Reading();
  s.source = std::move(secondsSource);
  // Two sources need not count from the same zero, so the start point is read again from the new
  // one.
  s.baseElapsed = s.Elapsed();
}

}  // namespace qv
