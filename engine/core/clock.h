#pragma once
// The local date and time the game reads (sign-in weeks, capture file names). Tests and the
// game's `--now` option pin it; a pinned clock still runs on from the pinned point with the
// process' real time unless frozen.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// A local calendar date and time of day, without a time zone.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  ///< 1..12
  int day = 1;    ///< 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int dayOfWeek = 4;  ///< 0 = Sunday … 6 = Saturday (1970-01-01 was a Thursday)

  /// Builds a value with its day of week; nullopt when a field is out of range
  /// (month 13, 31 April, 29 February of a common year, hour 24, second 60).
  static std::optional<LocalDateTime> Make(int year, int month, int day, int hour = 0,
                                           int minute = 0, int second = 0);

  /// Reads "yyyy-MM-dd", "yyyy-MM-ddTHH:mm" or "yyyy-MM-ddTHH:mm:ss" (a space may replace
  /// the T); nullopt for anything else.
  static std::optional<LocalDateTime> Parse(std::string_view text);

  /// The same date at 00:00:00.
  LocalDateTime Date() const;
  /// Moved by whole days (negative goes back), crossing months and years.
  LocalDateTime AddDays(int days) const;
  /// Moved by seconds, crossing days.
  LocalDateTime AddSeconds(long long seconds) const;
  bool SameDay(const LocalDateTime& other) const {
    return year == other.year && month == other.month && day == other.day;
  }

  /// "yyyy-MM-ddTHH:mm:ss".
  std::string ToIsoString() const;

  /// Seconds since 1970-01-01 00:00:00 of this wall-clock reading (no time zone applied).
  long long CivilSeconds() const;
  static LocalDateTime FromCivilSeconds(long long seconds);

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
 public:
  /// The current local date and time: the system's, or the pinned one moved on by the real
  /// time since it was pinned (unless frozen).
  static LocalDateTime Now();

  /// Pins the clock at the given reading; false (logged, clock unchanged) when it is invalid.
  static bool Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  static void Set(const LocalDateTime& at);
  /// Pins the clock from text in a form LocalDateTime::Parse reads ("2026-12-23T10:00:00").
  static bool SetFromString(std::string_view text);

  /// Back to the system clock, unfrozen.
  static void Reset();

  /// Stops (true) or restarts (false) the clock's advance. Freezing the system clock pins it
  /// at its current reading; unfreezing runs on from the frozen reading.
  static void Freeze(bool frozen);

  static bool IsPinned();

  /// "yyyy-MM-dd-HH-mm-ss", the form capture files are named by.
  static std::string FormatStamp(const LocalDateTime& at);

  /// Test seam: the monotonic seconds a pinned clock advances by (empty = steady clock).
  static void SetElapsedSourceForTesting(std::function<double()> secondsSource);
};

}  // namespace qv
