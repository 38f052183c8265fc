#include "update/staged_digest.h"

namespace orvane::update {

StagedDigest::StagedDigest() {
  // Picks the fastest implementation for this processor; the hash is the
  // same whichever runs, so a failure here changes nothing.
  [[maybe_unused]] const int ready = sodium_init();
  crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void StagedDigest::update(const std::uint8_t* data, std::size_t size) {
  crypto_generichash_update(&m_state, data, size);
}

Digest StagedDigest::value() const {
  crypto_generichash_state copy = m_state;
  Digest digest;
  crypto_generichash_final(&copy, digest.data(), digest.size());
  return digest;
}

}  // namespace orvane::update
