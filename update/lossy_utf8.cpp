#include "update/lossy_utf8.h"

#include <cstdint>

namespace orvane::update {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// UTF-8 decoder of the WHATWG Encoding Standard, which replaces each maximal
// invalid subpart with one U+FFFD.
// https://encoding.spec.whatwg.org/#utf-8-decoder
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::uint32_t utf8_code_point = 0;
  int utf8_bytes_seen = 0;
  int utf8_bytes_needed = 0;
  unsigned utf8_lower_boundary = 0x80;
  unsigned utf8_upper_boundary = 0xBF;

  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned byte = static_cast<unsigned char>(bytes[i]);
    if (utf8_bytes_needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        out += static_cast<char>(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_bytes_needed = 1;
        utf8_code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) utf8_lower_boundary = 0xA0;
        if (byte == 0xED) utf8_upper_boundary = 0x9F;
        utf8_bytes_needed = 2;
        utf8_code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) utf8_lower_boundary = 0x90;
        if (byte == 0xF4) utf8_upper_boundary = 0x8F;
        utf8_bytes_needed = 3;
        utf8_code_point = byte & 0x7;
      } else {
        out += kReplacement;
      }
      continue;
    }
    if (byte < utf8_lower_boundary || byte > utf8_upper_boundary) {
      // The byte is not consumed: it starts the next sequence.
      utf8_code_point = 0;
      utf8_bytes_needed = 0;
      utf8_bytes_seen = 0;
      utf8_lower_boundary = 0x80;
      utf8_upper_boundary = 0xBF;
      out += kReplacement;
      continue;
    }
    ++i;
    utf8_lower_boundary = 0x80;
    utf8_upper_boundary = 0xBF;
    utf8_code_point = (utf8_code_point << 6) | (byte & 0x3F);
    if (++utf8_bytes_seen == utf8_bytes_needed) {
      append_code_point(out, utf8_code_point);
      utf8_code_point = 0;
      utf8_bytes_needed = 0;
      utf8_bytes_seen = 0;
    }
  }
  if (utf8_bytes_needed != 0) out += kReplacement;
  return out;
}

}  // namespace orvane::update
