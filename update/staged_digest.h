#pragma once
// The BLAKE2b-512 hash of a staged file, built piece by piece as the pieces
// are appended, so that install need not read the whole installer again to
// check a prehashed signature.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane::update {

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

class StagedDigest {
 public:
  StagedDigest();
  void update(const std::uint8_t* data, std::size_t size);
  // The hash of everything given so far; more may be given afterwards.
  Digest value() const;

 private:
  crypto_generichash_state m_state;
};

}  // namespace orvane::update
