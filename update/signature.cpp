#include "update/signature.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/process/process.h"

namespace orvane::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kReadBlock = 1 << 20;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict base64 with padding, the way the tool writes it; `out` must be
// filled exactly.
template <std::size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  return length == N && end == text.data() + text.size();
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

struct ParsedSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string_view trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Four lines, each ended by a line feed (the last one may lack it; a
// carriage return before it is allowed), and nothing after them.
std::optional<ParsedSignature> parse_signature_file(std::string_view text) {
  std::string_view lines[4];
  for (auto& line : lines) {
    if (text.empty()) return std::nullopt;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  if (!trim(text).empty()) return std::nullopt;
  if (!lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 2 + 8 + 64> packed;
  ParsedSignature parsed;
  if (!decode_exact(lines[1], packed) || !decode_exact(lines[3], parsed.global_signature)) {
    return std::nullopt;
  }
  if (packed[0] != 'E' || (packed[1] != 'd' && packed[1] != 'D')) return std::nullopt;
  parsed.prehashed = packed[1] == 'D';
  std::memcpy(parsed.key_id.data(), packed.data() + 2, 8);
  std::memcpy(parsed.signature.data(), packed.data() + 10, 64);
  parsed.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  return parsed;
}

// Hands the file's first `size` bytes, from offset 0, to `take` in blocks.
template <class Take>
Result<void> read_file(int fd, std::uint64_t size, Take&& take) {
  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadBlock)));
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kReadBlock));
    const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(platform::os_error_text(errno));
    }
    if (got == 0) return fail("incomplete download");
    take(block.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

// The legacy form signs the file itself, with plain Ed25519 (RFC 8032,
// 5.1.7): [S]B = R + [k]A, where k is SHA-512(R | A | file) reduced modulo
// the group order. libsodium checks that only over a message held in
// memory, and an installer is neither copied nor mapped (a mapped file cut
// short by another program would end this process), so the file is hashed
// as it is read and the equation checked with the group operations. The
// answers are libsodium's for every key a publisher can have: A must be a
// valid point of the prime-order group, and then so must R.
Result<bool> verify_legacy(const std::array<std::uint8_t, 64>& signature, const PublicKey& key,
                           int fd, std::uint64_t size) {
  const std::uint8_t* r = signature.data();
  const std::uint8_t* s = signature.data() + 32;
  // S must be below the group order: reducing it must leave it as it is.
  std::uint8_t wide[64] = {};
  std::memcpy(wide, s, 32);
  std::uint8_t reduced[32];
  crypto_core_ed25519_scalar_reduce(reduced, wide);
  if (std::memcmp(reduced, s, 32) != 0) return false;
  if (crypto_core_ed25519_is_valid_point(key.key.data()) != 1 ||
      crypto_core_ed25519_is_valid_point(r) != 1) {
    return false;
  }

  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r, 32);
  crypto_hash_sha512_update(&state, key.key.data(), key.key.size());
  ORVANE_TRY(read_file(fd, size, [&](const std::uint8_t* data, std::size_t length) {
    crypto_hash_sha512_update(&state, data, length);
  }));
  std::uint8_t hash[64];
  crypto_hash_sha512_final(&state, hash);
  std::uint8_t k[32];
  crypto_core_ed25519_scalar_reduce(k, hash);

  // Each fails only on a zero scalar or an identity result, which no
  // genuine signature gives.
  std::uint8_t s_b[32], k_a[32], sum[32];
  if (crypto_scalarmult_ed25519_base_noclamp(s_b, s) != 0 ||
      crypto_scalarmult_ed25519_noclamp(k_a, k, key.key.data()) != 0 ||
      crypto_core_ed25519_add(sum, r, k_a) != 0) {
    return false;
  }
  return crypto_verify_32(s_b, sum) == 0;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view line) {
  line = trim(line);
  std::array<std::uint8_t, 2 + 8 + 32> packed;
  if (!decode_exact(line, packed)) {
    return fail("not the base64 text of 42 bytes (the second line of a minisign .pub file)");
  }
  if (packed[0] != 'E' || packed[1] != 'd')
    return fail("not an Ed25519 key (it must begin \"RW\")");
  PublicKey key;
  std::memcpy(key.key_id.data(), packed.data() + 2, 8);
  std::memcpy(key.key.data(), packed.data() + 10, 32);
  return key;
}

Result<std::optional<PublicKey>> release_key_from(std::string_view line) {
  if (trim(line).empty()) return std::optional<PublicKey>();
  return std::optional<PublicKey>(ORVANE_TRY(parse_public_key(line)));
}

Result<void> verify_file_signature(const PublicKey& key, std::string_view signature_file, int fd,
                                   std::uint64_t size, const Digest* known) {
  if (!sodium_ready()) return fail(std::string(kBadSignature));
  const auto parsed = parse_signature_file(signature_file);
  if (!parsed || parsed->key_id != key.key_id) return fail(std::string(kBadSignature));

  bool valid = false;
  if (parsed->prehashed) {
    Digest digest;
    if (known) {
      digest = *known;
    } else {
      StagedDigest hash;
      ORVANE_TRY(read_file(fd, size, [&](const std::uint8_t* data, std::size_t length) {
        hash.update(data, length);
      }));
      digest = hash.value();
    }
    valid = crypto_sign_verify_detached(parsed->signature.data(), digest.data(), digest.size(),
                                        key.key.data()) == 0;
  } else {
    valid = ORVANE_TRY(verify_legacy(parsed->signature, key, fd, size));
  }
  if (!valid) return fail(std::string(kBadSignature));

  std::vector<std::uint8_t> global(parsed->signature.begin(), parsed->signature.end());
  global.insert(global.end(), parsed->trusted_comment.begin(), parsed->trusted_comment.end());
  if (crypto_sign_verify_detached(parsed->global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail(std::string(kBadSignature));
  }
  return {};
}

}  // namespace orvane::update
