/*
 * Checks the base64 decoder from four sides. A table fixes which texts are accepted and what they
 * give, and round trips through the reference encoder cover many lengths. A second decoder,
 * written one character at a time, supplies the expected answer when single characters of a long
 * text are replaced. The last test decodes into a buffer of the size promised in advance and looks
 * for writes behind it. The random data comes from fixed seeds, so a failure repeats with the same
 * input.
 */
#include "update/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tests/update/base64_reference.h"

namespace orvane::update {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Blanks are skipped, the first "=" ends the text so that nothing after it is judged, and fewer
// than 8 bits left at the end give no byte. "QUJ=D" gives "AB": three characters carry 18 bits,
// which are two bytes and two dropped bits.
TEST(Base64, LenientDecoding) {
  const struct {
    std::string text;
    std::optional<std::string> decoded;  // nullopt: "bad base64"
  } cases[] = {
      {"QQ==", "A"},
      {"QQ", "A"},
      {"Q", ""},
      {"QQ==!!", "A"},
      {"QQ!=", std::nullopt},
      {"Q Q\n", "A"},
      {"", ""},
      {"QR", "A"},  // leftover bits are dropped, not checked
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"QUJDREU=", "ABCDE"},
      {"QU\tJ\r\nD", "ABC"},
      {"=QUJD", ""},
      {"QUJ=D", "AB"},
      {"QUJD=====", "ABC"},
      {"-A==", std::nullopt},
      {"_A==", std::nullopt},
      {"QUJD-", std::nullopt},
      {"QUJD\x0b", std::nullopt},  // vertical tab is not a blank here
      {"QUJD\xC3\xA9", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
      {"QUJDREVGR0hJSktMTU5PUA==", "ABCDEFGHIJKLMNOP"},
      {"QUJDREVG R0hJSktMTU5PUFFSU1RV", "ABCDEFGHIJKLMNOPQRSTU"},
      {"QUJDREVGR0hJ*ktMTU5PUFFSU1RV", std::nullopt},
      {"QUJDREVGR0hJSktMTU5PUFFSU1RV=*", "ABCDEFGHIJKLMNOPQRSTU"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text);
    // An empty result is not a refusal: "" and "=QUJD" must return a value that holds no bytes.
    if (c.decoded) {
      ASSERT_TRUE(decoded.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(*decoded, bytes_of(*c.decoded)) << '"' << c.text << '"';
    } else {
      EXPECT_FALSE(decoded.has_value()) << '"' << c.text << '"';
    }
  }
}

TEST(Base64, RoundTripsRandomBytesAtEveryLengthAndAlignment) {
  std::mt19937 random(20240611);
  const std::string blanks = " \t\r\n";
  // 12 and 48 bytes make 16 and 64 characters without padding; their neighbours below end in "="
  // and those above in "==".
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 11u, 12u, 13u, 47u, 48u, 49u, 1000u, 65537u}) {
    Bytes data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const std::string text = testing::encode_base64(data);

    auto plain = decode_base64(text);
    ASSERT_TRUE(plain.has_value()) << size;
    EXPECT_EQ(*plain, data) << size;

    // Blanks at random places move the groups off the 4-character grid.
    std::string spaced;
    for (char c : text) {
      if (random() % 7 == 0) spaced += blanks[random() % blanks.size()];
      spaced += c;
    }
    auto decoded = decode_base64(spaced);
    ASSERT_TRUE(decoded.has_value()) << size;
    EXPECT_EQ(*decoded, data) << size;

    if (!text.empty()) {
      std::string broken = spaced;
      broken.insert(random() % (broken.size() + 1), 1, '-');
      // A "-" after the first "=" is ignored, like anything else there.
      const bool after_end = broken.find('=') < broken.find('-');
      EXPECT_EQ(decode_base64(broken).has_value(), after_end) << size;
    }
  }
}

// Character by character, as the rules above say, to judge the decoder's
// faster paths against.
std::optional<Bytes> decode_one_at_a_time(std::string_view text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  unsigned bits = 0, count = 0;
  for (char c : text) {
    if (c == '=') break;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const auto value = alphabet.find(c);
    if (value == std::string::npos) return std::nullopt;
    // At most 6 bits wait for the next character, so count never passes 12 and 24 bits are plenty.
    // For "QU" the values 16 and 20 make 1044 with count 12; 1044 >> 4 is 65, an "A", and 4 bits
    // stay behind.
    bits = (bits << 6 | unsigned(value)) & 0xFFFFFF;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

// Every byte value at places inside and at the edges of the blocks the
// decoder takes whole, in texts long enough for them.
TEST(Base64, EveryCharacterIsJudgedAtEveryPlaceOfALongText) {
  const std::string run =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/+/9876543210zyxwvuts";
  for (std::size_t place : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 47u, 60u}) {
    for (int value = 0; value < 256; ++value) {
      std::string text = run;
      // The new character may also be "=", which ends the text here, or a blank, which moves the
      // later groups by one character, so the bytes are compared as well as the verdict.
      text[place] = static_cast<char>(value);
      const auto expected = decode_one_at_a_time(text);
      const auto decoded = decode_base64(text);
      ASSERT_EQ(decoded.has_value(), expected.has_value()) << place << " " << value;
      if (expected) {
        ASSERT_EQ(*decoded, *expected) << place << " " << value;
      }
    }
  }
}

TEST(Base64, StaysInsideTheBufferSizedInAdvance) {
  std::mt19937 random(7);
  // There is no "=" here, so each text is valid and has to be decoded to its end.
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ \n";
  for (std::size_t length = 0; length < 200; ++length) {
    std::string text(length, 'A');
    for (auto& c : text) c = alphabet[random() % alphabet.size()];
    const std::size_t capacity = base64_decode_capacity(length);
    // The 16 extra bytes are a guard area: a block stored past the capacity would change their
    // 0xEE.
    Bytes buffer(capacity + 16, 0xEE);
    auto produced = decode_base64_into(text, buffer.data());
    ASSERT_TRUE(produced.has_value());
    EXPECT_LE(*produced, capacity);
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], 0xEE) << "length " << length << " wrote past the buffer at " << i;
    }
  }
}

}  // namespace
}  // namespace orvane::update
