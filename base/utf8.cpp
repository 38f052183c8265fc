/*
 * Converts between UTF-8 bytes and code points, putting U+FFFD where the input is ill-formed.
 * Decoding and repair share one loop shape: utf8_decode_one judges the sequence at an offset, and
 * the caller moves on by the length it reports, which is at least 1, so the loops end. The
 * functions keep no state between calls.
 */
#include "base/utf8.h"

namespace orvane {

// The byte ranges are those of the decoder's boundaries, which match the
// well-formed UTF-8 table of The Unicode Standard (section 3.9, Table 3-7):
// overlong forms, surrogates and values above U+10FFFF are ill-formed.
Utf8Unit utf8_decode_one(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned lead = byte(0);
  if (lead <= 0x7F) return {lead, 1};

  std::size_t length;
  char32_t code_point;
  unsigned lower_boundary = 0x80;
  unsigned upper_boundary = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    // The narrowed bounds hold for the second byte only. After E0 it starts at A0, since E0 9F
    // would encode something below U+0800; after ED it stops at 9F, since ED A0 would begin
    // U+D800.
    if (lead == 0xE0) lower_boundary = 0xA0;
    if (lead == 0xED) upper_boundary = 0x9F;
    length = 3;
    code_point = lead & 0xF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower_boundary = 0x90;
    if (lead == 0xF4) upper_boundary = 0x8F;
    length = 4;
    code_point = lead & 0x7;
  } else {
    // Lands here for a stray continuation byte (80 to BF) and for C0, C1 and F5 to FF, none of
    // which can begin a sequence.
    return {kReplacementCharacter, 1};
  }

  for (std::size_t i = 1; i < length; ++i) {
    // Input that ends inside a sequence ends that sequence's subpart too.
    if (at + i >= bytes.size()) return {kReplacementCharacter, i};
    const unsigned next = byte(i);
    // The offending byte is not counted: E2 82 41 gives U+FFFD with length 2, and 41 is then
    // decoded as "A".
    if (next < lower_boundary || next > upper_boundary) return {kReplacementCharacter, i};
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, length};
}

std::u32string utf8_decode_without_bom(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Unit unit = utf8_decode_one(bytes, at);
    out.push_back(unit.value);
    at += unit.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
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

std::string utf8_replace_ill_formed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Unit unit = utf8_decode_one(bytes, at);
    // A well-formed U+FFFD in the input also comes this way, and is written back as its own three
    // bytes, EF BF BD.
    if (unit.value == kReplacementCharacter)
      append_utf8(out, unit.value);
    else
      out.append(bytes.substr(at, unit.length));
    at += unit.length;
  }
  return out;
}

}  // namespace orvane
