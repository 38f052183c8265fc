/*
 * Parses IPv6 text into eight 16-bit pieces and prints them in short form. The parser moves a
 * pointer through the input and fills pieces from the left, noting where "::" stood; at the end it
 * shifts the pieces after that point to the right end, which leaves zeros between. The serializer
 * first looks for the run of zeros to shorten and then writes the digits.
 */
#include "platform/url/ipv6.h"

#include <optional>
#include <utility>

#include "base/code_points.h"

namespace orvane::url {

Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // Gives 0 past the end, so at_eof is needed to tell the end from a real U+0000 in the input.
  const auto c = [&]() -> char32_t { return pointer < input.size() ? input[pointer] : 0; };
  const auto at_eof = [&] { return pointer >= input.size(); };
  const auto invalid = [] { return fail("invalid IPv6 address"); };

  if (c() == ':') {
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') return invalid();
    pointer += 2;
    // The "::" uses up a piece itself, so it stands for at least one zero piece.
    ++piece_index;
    compress = piece_index;
  }

  while (!at_eof()) {
    if (piece_index == 8) return invalid();
    if (c() == ':') {
      // With a second "::" the length of each gap would be ambiguous.
      if (compress) return invalid();
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }

    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_eof() && is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++pointer;
      ++length;
    }

    if (!at_eof() && c() == '.') {
      // An IPv4 address in the last 32 bits.
      if (length == 0) return invalid();
      // These digits were read as hex but begin a decimal number, so go back and read them again.
      pointer -= length;
      // The IPv4 part fills two pieces and can start at piece 6 at the latest.
      if (piece_index > 6) return invalid();
      int numbers_seen = 0;
      while (!at_eof()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return invalid();
          }
        }
        if (at_eof() || !is_ascii_digit(c())) return invalid();
        while (!at_eof() && is_ascii_digit(c())) {
          const unsigned number = c() - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A zero may only stand alone, so "01" is refused here.
            return invalid();
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return invalid();
          ++pointer;
        }
        // Two numbers share one piece: 192.168 gives 0xC0 * 0x100 + 0xA8 = 0xC0A8.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return invalid();
      break;
    } else if (!at_eof() && c() == ':') {
      ++pointer;
      // "1:" ends too early, whereas in "1::" the second colon is left for the next round to
      // record as the gap.
      if (at_eof()) return invalid();
    } else if (!at_eof()) {
      return invalid();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }

  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    // In "1::2:3" the gap index is 2 and two pieces follow it: 3 moves to index 7, then 2 to index
    // 6. Working from the right keeps pieces that have yet to move from being overwritten when the
    // ranges overlap.
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid();
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is compressed to "::".
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < address.size();) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < address.size() && address[end] == 0) ++end;
    // Strictly greater, so the earlier of equal runs wins: 1:0:0:2:0:0:3:4 prints as
    // "1::2:0:0:3:4".
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }

  static constexpr char kHex[] = "0123456789abcdef";
  std::string output;
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      // A piece written before has already left its colon, so one more completes the "::".
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const std::uint16_t piece = address[piece_index];
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // The last digit is kept even when zero: 0x00A0 prints as "a0" and 0 as "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      output.push_back(kHex[digit]);
    }
    if (piece_index != 7) output.push_back(':');
  }
  return output;
}

}  // namespace orvane::url
