#include "update/base64.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvane::update {

namespace {

// Per-character class: 0..63 for the alphabet, or one of the markers.
constexpr std::uint8_t kSkip = 0x40;     // tab, line feed, carriage return, space
constexpr std::uint8_t kEnd = 0x80;      // "=": the text ends here
constexpr std::uint8_t kInvalid = 0xFF;  // anything else

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  for (char blank : {'\t', '\n', '\r', ' '}) table[static_cast<unsigned char>(blank)] = kSkip;
  table['='] = kEnd;
  return table;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

// The alphabet value of a character already moved to its place in a 24-bit
// group, one table per position, so a group is four loads and three ORs.
// Any non-alphabet character sets bit 24, which sends the group to the
// character-by-character path.
constexpr std::uint32_t kNotInGroup = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_placed(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t v = kClasses[c];
    table[c] = v < 64 ? static_cast<std::uint32_t>(v) << shift : kNotInGroup;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kPlaced0 = make_placed(18);
constexpr std::array<std::uint32_t, 256> kPlaced1 = make_placed(12);
constexpr std::array<std::uint32_t, 256> kPlaced2 = make_placed(6);
constexpr std::array<std::uint32_t, 256> kPlaced3 = make_placed(0);

inline std::uint32_t group_of(const unsigned char* s) {
  return kPlaced0[s[0]] | kPlaced1[s[1]] | kPlaced2[s[2]] | kPlaced3[s[3]];
}

// Writes the group's three bytes as one 4-byte store; the fourth byte is
// overwritten by the next group or lies in the slack of the buffer.
inline void store_group(std::uint8_t* out, std::uint32_t group) {
  std::uint32_t word = group << 8;
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  std::memcpy(out, &word, 4);
}

#if defined(__x86_64__)
// Sixteen characters at a time with byte shuffles, after Muła and Lemire,
// "Faster Base64 Encoding and Decoding using AVX2 Instructions" (2018):
// each character's value comes from its high nibble (the offset to add) and
// both nibbles (whether it is in the alphabet at all). A block holding any
// other character, a blank or "=" included, is left to the paths below.
// Every block writes 16 bytes of which 12 count, so it runs only while at
// least 32 characters are left: the buffer then has room for the other 4.
__attribute__((target("ssse3"))) void decode_blocks_ssse3(const unsigned char*& s,
                                                          const unsigned char* end,
                                                          std::uint8_t*& o) {
  const __m128i in_alphabet_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                               0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i in_alphabet_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i slash = _mm_set1_epi8(0x2F);
  const __m128i zero = _mm_setzero_si128();
  const __m128i pairs = _mm_set1_epi32(0x01400140);
  const __m128i quads = _mm_set1_epi32(0x00011000);
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  while (end - s >= 32) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // 0x2F keeps a nibble's four bits for the shuffle, whose index ignores
    // bit 5, and clears bit 7, which would select zero.
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), slash);
    const __m128i lo = _mm_shuffle_epi8(in_alphabet_lo, _mm_and_si128(text, slash));
    const __m128i hi = _mm_shuffle_epi8(in_alphabet_hi, high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, hi), zero)) != 0xFFFF) return;
    // "/" shares its high nibble with "+" and needs another offset.
    const __m128i offset =
        _mm_shuffle_epi8(offsets, _mm_add_epi8(_mm_cmpeq_epi8(text, slash), high));
    const __m128i values = _mm_add_epi8(text, offset);
    // Pairs of 6-bit values into 12 bits, pairs of those into 24, then the
    // three bytes of each group in order.
    const __m128i groups = _mm_madd_epi16(_mm_maddubs_epi16(values, pairs), quads);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(groups, order));
    s += 16;
    o += 12;
  }
}

bool has_ssse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

}  // namespace

std::optional<std::size_t> decode_base64_into(std::string_view text, std::uint8_t* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = s + text.size();
  std::uint8_t* o = out;

  // The bit accumulator of the decoder: 16 bits and a count of pending bits.
  // No bits are pending exactly at group boundaries, where the fast path may
  // take over: bits of earlier groups left in the accumulator never reach a
  // later output byte.
  std::uint16_t accumulator = 0;
  unsigned pending = 0;

  for (;;) {
    if (pending == 0) {
#if defined(__x86_64__)
      if (has_ssse3()) decode_blocks_ssse3(s, end, o);
#endif
      // Whole groups of four alphabet characters, four at a time, then one.
      while (end - s >= 16) {
        const std::uint32_t a = group_of(s);
        const std::uint32_t b = group_of(s + 4);
        const std::uint32_t c = group_of(s + 8);
        const std::uint32_t d = group_of(s + 12);
        if ((a | b | c | d) & kNotInGroup) break;
        store_group(o, a);
        store_group(o + 3, b);
        store_group(o + 6, c);
        store_group(o + 9, d);
        s += 16;
        o += 12;
      }
      while (end - s >= 4) {
        const std::uint32_t a = group_of(s);
        if (a & kNotInGroup) break;
        store_group(o, a);
        s += 4;
        o += 3;
      }
    }
    if (s == end) break;

    // One character at a time until the next group boundary.
    const std::uint8_t v = kClasses[*s++];
    if (v < 64) {
      accumulator = static_cast<std::uint16_t>((accumulator << 6) | v);
      if (pending < 2) {
        pending += 6;
      } else {
        pending -= 2;
        *o++ = static_cast<std::uint8_t>(accumulator >> pending);
      }
    } else if (v == kSkip) {
      continue;
    } else if (v == kEnd) {
      break;
    } else {
      return std::nullopt;
    }
  }
  return static_cast<std::size_t>(o - out);
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(base64_decode_capacity(text.size()));
  auto produced = decode_base64_into(text, bytes.data());
  if (!produced) return std::nullopt;
  bytes.resize(*produced);
  return bytes;
}

}  // namespace orvane::update
