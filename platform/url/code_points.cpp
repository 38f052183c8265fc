/*
 * Converts between UTF-8 bytes and code points for the URL code. Decoding is a state machine over
 * single bytes that keeps the pending sequence in a few locals; it has no failure result, since
 * ill-formed input turns into U+FFFD. Encoding goes one code point at a time through append_utf8,
 * which utf8_encode calls in a loop.
 */
#include "platform/url/code_points.h"

namespace orvane::url {

// https://encoding.spec.whatwg.org/#utf-8-decoder
std::u32string utf8_decode_without_bom(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_seen = 0;
  int bytes_needed = 0;
  unsigned lower_boundary = 0x80;
  unsigned upper_boundary = 0xBF;

  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        out.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // A narrower range for the second byte shuts out overlong forms such as E0 80 80 and,
        // after ED, the surrogates.
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7;
      } else {
        out.push_back(kReplacementCharacter);
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The byte that broke the sequence starts over on its own.
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      out.push_back(kReplacementCharacter);
      // Cancels the loop's ++i, so this byte is read again as a possible start: E2 41 gives U+FFFD
      // and then 'A'. A lead byte came before, so i is at least 1.
      --i;
      continue;
    }
    // The narrowed bounds hold for the second byte alone; later ones use the full range.
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      out.push_back(code_point);
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  // Input that ends inside a sequence gives one U+FFFD for all its pending bytes.
  if (bytes_needed != 0) out.push_back(kReplacementCharacter);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, is split into 2, 02 and 2C and written as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

}  // namespace orvane::url
