#pragma once
// Release signatures: a build may carry the publisher's Ed25519 public key,
// and then only installers signed with it are started. Keys and signatures
// are in the text formats of the `minisign` tool, so that publishers sign
// with a well-known command:
//   public key line: base64 of "Ed" | key id (8 bytes) | key (32 bytes);
//   signature file: "untrusted comment: ..." line; base64 of algorithm
//   ("Ed": over the file itself, "ED": over its BLAKE2b-512 hash) | key id |
//   signature (64 bytes); "trusted comment: <text>" line; base64 of a
//   signature over (signature | text), so the comment cannot be altered.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/staged_digest.h"

namespace orvane::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the base64 line of a public key file ("RW..."); blanks around it
// are ignored. Fails with a description of what is wrong.
Result<PublicKey> parse_public_key(std::string_view line);

// The key compiled into this build, if any. An empty text means none; a
// malformed one cannot pass the configure step, and is refused here again.
Result<std::optional<PublicKey>> release_key_from(std::string_view line);

inline constexpr std::string_view kMissingSignature = "missing signature";
inline constexpr std::string_view kBadSignature = "bad signature";

// Checks that `signature_file` (the text of a signature file) is `key`'s
// signature over exactly the first `size` bytes of the open file `fd`, read
// from its start, and that its trusted comment is signed too. `known`, when
// given, is the BLAKE2b-512 of those bytes, which a prehashed signature is
// then checked against without reading the file. Fails with "bad
// signature" (malformed, another key, other bytes), "incomplete download"
// when the file holds fewer bytes, or the system's text when it cannot be
// read.
Result<void> verify_file_signature(const PublicKey& key, std::string_view signature_file, int fd,
                                   std::uint64_t size, const Digest* known = nullptr);

}  // namespace orvane::update
