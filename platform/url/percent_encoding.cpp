/*
 * Percent-encodes code points for the different places in a URL and decodes escapes back to bytes.
 * in_percent_encode_set alone decides what is escaped, and most larger sets ask it about a smaller
 * one before adding their own characters. Encoding passes through UTF-8, while decoding returns
 * raw bytes that the caller must still interpret.
 */
#include "platform/url/percent_encoding.h"

#include "base/code_points.h"
#include "base/utf8.h"

namespace orvane::url {

bool in_percent_encode_set(PercentEncodeSet set, char32_t c) {
  // C0 controls and everything above U+007E are in every set.
  if (is_c0_control(c) || c > 0x7E) return true;
  switch (set) {
    case PercentEncodeSet::C0Control:
      return false;
    case PercentEncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case PercentEncodeSet::Query:
      // Not built on Fragment: a query escapes '#' but leaves '`' alone.
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case PercentEncodeSet::SpecialQuery:
      return in_percent_encode_set(PercentEncodeSet::Query, c) || c == '\'';
    case PercentEncodeSet::Path:
      return in_percent_encode_set(PercentEncodeSet::Query, c) || c == '?' || c == '^' ||
             c == '`' || c == '{' || c == '}';
    case PercentEncodeSet::Userinfo:
      return in_percent_encode_set(PercentEncodeSet::Path, c) || c == '/' || c == ':' || c == ';' ||
             c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
    case PercentEncodeSet::Component:
      // The range from '$' to '&' includes '%', so this set and the form set escape existing
      // escapes again: "%41" becomes "%2541".
      return in_percent_encode_set(PercentEncodeSet::Userinfo, c) || (c >= '$' && c <= '&') ||
             c == '+' || c == ',';
    case PercentEncodeSet::FormUrlencoded:
      return in_percent_encode_set(PercentEncodeSet::Component, c) || c == '!' ||
             (c >= '\'' && c <= ')') || c == '~';
  }
  // Reached only by a value that is none of the enumerators, which then escapes everything.
  return true;
}

namespace {

void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

}  // namespace

// https://url.spec.whatwg.org/#utf-8-percent-encode
void append_utf8_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set) {
  if (!in_percent_encode_set(set, c)) {
    // The cast loses nothing, since what is left unescaped is at most U+007E.
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  // One code point can give several escapes: U+00E9 is C3 A9 in UTF-8 and comes out as "%C3%A9".
  for (unsigned char byte : bytes) append_percent_encoded_byte(out, byte);
}

std::string utf8_percent_encode(std::u32string_view input, PercentEncodeSet set) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : input) append_utf8_percent_encoded(out, c, set);
  return out;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char byte = input[i];
    // The length test comes before the two reads it protects. A '%' without two hex digits after
    // it is copied unchanged, as in "100%".
    if (byte == '%' && i + 2 < input.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(input[i + 2]))));
      // Output is not scanned again, so "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

}  // namespace orvane::url
