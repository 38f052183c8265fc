/*
 * Packs three bytes at a time into a 24-bit group and writes it as four characters, top six bits
 * first; the string overload only copies its characters into a byte vector before doing the same.
 */
#pragma once
// A plain base64 encoder to produce test input for the decoder.
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

inline std::string encode_base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) text += kAlphabet[(group >> shift) & 63];
  }
  // One byte left fills one character and two bits of the next: "A" is 0x41, which splits into 16
  // and 16 and gives "QQ==".
  if (bytes.size() - i == 1) {
    const unsigned group = bytes[i] << 16;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += "==";
  } else if (bytes.size() - i == 2) {
    const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += '=';
  }
  return text;
}

inline std::string encode_base64(const std::string& bytes) {
  return encode_base64(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace orvane::testing
