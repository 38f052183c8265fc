// The staged digest computed on its own thread against libsodium's one-shot
// hash of the same bytes.
#include "update/digest_worker.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace orvane::update {
namespace {

Digest one_shot(const std::vector<std::uint8_t>& bytes) {
  Digest digest;
  crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
  return digest;
}

struct Piece {
  std::size_t size;
  bool hashed = true;  // false: given back unhashed, as after a failed write
};

TEST(DigestWorker, HashesExactlyTheAddedPiecesInOrder) {
  ASSERT_GE(sodium_init(), 0);
  std::vector<Piece> many_small;
  for (std::size_t i = 0; i < 300; ++i) many_small.push_back({(i * 37) % 101});
  const struct {
    const char* what;
    std::vector<Piece> pieces;
    std::size_t limit;
    std::size_t wake = kDigestWakeBytes;
  } cases[] = {
      {"one piece", {{65536}}, kDigestQueueLimit},
      {"many small pieces, room for one byte", many_small, 1},
      {"empty pieces among others", {{0}, {5}, {0}, {70000}, {0}}, 8},
      {"pieces larger than the queue", {{3 << 20}, {1 << 20}, {5 << 20}, {7}}, 1 << 20},
      {"pieces given back unhashed", {{1000}, {2000, false}, {3000}, {4000, false}}, 4096},
      {"a smaller piece in a larger spare buffer", {{9000}, {9000}, {9000}, {10}, {4500}}, 9000},
      {"woken every few pieces", many_small, 4096, 500},
      {"woken only when the queue is full", many_small, 2000, 1 << 20},
  };
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DigestWorker worker(c.limit, c.wake);
    std::vector<std::uint8_t> expected;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const Piece& piece = c.pieces[i];
      PieceBytes bytes = worker.buffer(piece.size);
      ASSERT_GE(bytes.capacity, piece.size);
      // Whatever a reused buffer held past the piece must stay out of the hash.
      std::fill_n(bytes.data.get(), bytes.capacity, std::uint8_t(0xAA));
      for (std::size_t k = 0; k < piece.size; ++k) bytes.data[k] = std::uint8_t(random());
      bytes.size = piece.size;
      if (!piece.hashed) {
        worker.recycle(std::move(bytes));
        continue;
      }
      expected.insert(expected.end(), bytes.data.get(), bytes.data.get() + piece.size);
      largest = std::max(largest, piece.size);
      worker.add(std::move(bytes));
      // Asked part-way, it answers for what came so far, and goes on.
      if (i == c.pieces.size() / 2) {
        EXPECT_EQ(worker.value(), one_shot(expected)) << i;
      }
    }
    EXPECT_EQ(worker.value(), one_shot(expected));
    EXPECT_LE(worker.most_queued(), std::max(c.limit, largest));
  }
}

TEST(DigestWorker, HashedBuffersServeTheNextPieces) {
  DigestWorker worker;
  PieceBytes first = worker.buffer(4096);
  const std::uint8_t* const memory = first.data.get();
  first.size = 4096;
  std::memset(first.data.get(), 1, first.size);
  worker.add(std::move(first));
  (void)worker.value();  // the piece is hashed: its buffer is a spare now
  EXPECT_EQ(worker.buffer(100).data.get(), memory);
  // None is large enough for a larger piece: it gets a buffer of its own.
  EXPECT_GE(worker.buffer(8192).capacity, 8192u);
}

}  // namespace
}  // namespace orvane::update
