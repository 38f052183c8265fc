/*
 * Recognises, parses and prints IPv4 addresses in the loose forms that URLs accept: one to four
 * parts, each decimal, octal or hexadecimal. ends_in_a_number decides whether a host has to be an
 * address at all, and parse_ipv4 then reads it. Both split on dots in the same way and forgive one
 * trailing dot, so they agree on which part is last.
 */
#include "platform/url/ipv4.h"

#include <vector>

#include "base/code_points.h"

namespace orvane::url {
namespace {

struct Ipv4Number {
  std::uint64_t value = 0;
  bool validation_error = false;
};

// Anything above this is out of range for every part, so the value saturates
// there instead of overflowing on very long digit strings.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// Keeps empty parts: "1..2" gives three, and empty input gives one. The result therefore has at
// least one element, which the callers' back() needs.
std::vector<std::string_view> strictly_split_on_dot(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  Ipv4Number result;
  unsigned radix = 10;
  // The prefix chooses the radix: "0x1F" is 31 and "010" is 8. The size test leaves a lone "0" to
  // the decimal case.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    result.validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    result.validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return result;  // "0x" and "0" followed by nothing are zero.
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = c - '0';
    } else {
      // A digit too large for the radix, like the 8 in "08", rejects the whole part.
      return std::nullopt;
    }
    result.value = result.value * radix + digit;
    // From 2^40 the next step reaches at most 2^40 * 16 + 15, which fits in 64 bits, and the
    // clamped value still exceeds the largest limit in parse_ipv4, 2^32.
    if (result.value > kSaturated) result.value = kSaturated;
  }
  return result;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = strictly_split_on_dot(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    // Tested apart from the number parser, so that "09", which is not valid octal, still marks the
    // host as an address and parse_ipv4 then refuses it.
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<Ipv4Address> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = strictly_split_on_dot(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");

  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const std::optional<Ipv4Number> number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(number->value);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  // The last part fills the bytes that the others leave. With two parts the limit is 2^24, so
  // "1.256" is accepted and means 1.0.1.0.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");

  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    // The part at index 0 moves up by 24 bits, the next by 16, then 8.
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return static_cast<Ipv4Address>(ipv4);
}

std::string serialize_ipv4(Ipv4Address address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output.push_back('.');
  }
  return output;
}

}  // namespace orvane::url
