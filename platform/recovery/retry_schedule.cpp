#include "platform/recovery/retry_schedule.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace orvane::platform {

RetrySchedule::RetrySchedule(Delay first, Delay ceiling)
    : m_first(first), m_ceiling(std::max(first, ceiling)) {}

RetrySchedule::Delay RetrySchedule::next() {
  // Doubling stops at the ceiling before it could overflow.
  Delay delay = m_first;
  for (int i = 0; i < m_attempts && delay < m_ceiling; ++i) delay *= 2;
  ++m_attempts;
  return std::min(delay, m_ceiling);
}

RetrySchedule::Delay RetrySchedule::next(std::optional<std::chrono::seconds> asked) {
  Delay scheduled = next();
  if (!asked) return scheduled;
  return std::clamp<Delay>(*asked, m_first, std::max(m_first, kLongestAskedWait));
}

namespace {

std::optional<int> number(std::string_view digits) {
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar
// (the usual days-from-civil reckoning), so that no time zone is consulted.
long days_from_civil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468;
}

// IMF-fixdate, the one form servers must send: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<std::time_t> http_date(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return std::nullopt;
  auto day = number(text.substr(5, 2));
  auto year = number(text.substr(12, 4));
  auto hour = number(text.substr(17, 2));
  auto minute = number(text.substr(20, 2));
  auto second = number(text.substr(23, 2));
  unsigned month = 0;
  for (unsigned i = 0; i < kMonths.size(); ++i)
    if (text.substr(8, 3) == kMonths[i]) month = i + 1;
  if (!day || !year || !hour || !minute || !second || !month || *day < 1 || *day > 31 ||
      *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  return std::time_t(days_from_civil(*year, month, unsigned(*day)) * 86400L + *hour * 3600L +
                     *minute * 60L + *second);
}

}  // namespace

std::optional<std::chrono::seconds> retry_after(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // More digits than any wait worth honouring are a very long wait.
    if (value.size() > 9) return std::chrono::seconds(999999999);
    return std::chrono::seconds(*number(value));
  }
  auto at = http_date(value);
  if (!at) return std::nullopt;
  return std::chrono::seconds(*at > now ? *at - now : 0);
}

}  // namespace orvane::platform
