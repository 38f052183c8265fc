#pragma once
// Base64 as the page sends installer pieces: the standard alphabet, blanks
// skipped, everything after the first "=" ignored, and leftover bits dropped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::update {

// Room a decode of `text_length` characters may use: three bytes for every
// four characters, plus the bytes of a last, partial group.
constexpr std::size_t base64_decode_capacity(std::size_t text_length) {
  return (text_length / 4) * 3 + 3;
}

// Decodes into `out`, which must hold base64_decode_capacity(text.size())
// bytes. Returns the number of bytes produced, or nullopt when the text holds
// a character that is neither in the alphabet nor a blank.
std::optional<std::size_t> decode_base64_into(std::string_view text, std::uint8_t* out);

// As above, into a buffer of its own.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace orvane::update
