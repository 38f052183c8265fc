#pragma once
// The staged digest, computed on a thread of its own: hashing a piece costs
// about as much as decoding and writing it, and the page waits for each
// piece's answer. The bytes of a piece are handed over once they are in the
// file, in order, so the digest covers exactly the bytes appended; the
// buffers come back for the next pieces once hashed.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "update/staged_digest.h"

namespace orvane::update {

// Decoded bytes of one piece. The buffer is left uninitialised: the decoder
// writes every byte that counts.
struct PieceBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t capacity = 0;
  std::size_t size = 0;
  static PieceBytes with_capacity(std::size_t capacity);
};

// How many bytes may wait to be hashed before handing over a further piece
// waits for the hashing (a piece is always taken when nothing waits, so one
// larger than this still goes through). What a page can make the shell hold
// is this, the piece being hashed and the spare buffers.
inline constexpr std::size_t kDigestQueueLimit = 16u << 20;

// How many bytes gather before the thread is woken for them. Waking a
// sleeping thread costs the UI thread a system call and the processor a
// cross-core interrupt, about as much as writing a 64 KiB piece: small
// pieces are hashed a batch at a time instead of one by one.
inline constexpr std::size_t kDigestWakeBytes = 512u << 10;

class DigestWorker {
 public:
  explicit DigestWorker(std::size_t queue_limit = kDigestQueueLimit,
                        std::size_t wake_bytes = kDigestWakeBytes);
  // Stops the thread; pieces still waiting are dropped unhashed.
  ~DigestWorker();
  DigestWorker(const DigestWorker&) = delete;
  DigestWorker& operator=(const DigestWorker&) = delete;

  // A buffer of at least `capacity` bytes, one already hashed when it is
  // large enough.
  PieceBytes buffer(std::size_t capacity);
  // Hashes the piece's `size` bytes after all that were added before. Waits
  // while the queue is full: that is only hashing, never the file system.
  void add(PieceBytes piece);
  // Takes back a buffer whose bytes are not to be hashed.
  void recycle(PieceBytes piece);
  // The hash of everything added so far, once all of it is hashed.
  Digest value() const;
  // The most bytes that ever waited at once, to show the bound holds.
  std::size_t most_queued() const;

 private:
  void run();
  // Both with m_mutex held. `wake` says whether the thread is to be
  // notified: it is, once the lock is let go.
  void keep_spare(PieceBytes piece);
  bool wake() const;

  const std::size_t m_limit;
  const std::size_t m_wake_bytes;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_work;     // the thread waits here for pieces
  mutable std::condition_variable m_settled;  // others wait here for room or the value
  std::deque<PieceBytes> m_queue;   // guarded by m_mutex
  std::vector<PieceBytes> m_spare;  // guarded by m_mutex
  std::size_t m_queued = 0;         // bytes in m_queue
  std::size_t m_spare_bytes = 0;    // capacity in m_spare
  std::size_t m_most_queued = 0;
  // The thread has been woken and works until the queue is empty.
  mutable bool m_awake = false;
  bool m_hashing = false;  // the thread is updating m_digest, outside the lock
  bool m_stop = false;
  StagedDigest m_digest;  // the thread's while m_hashing; read under m_mutex otherwise
  std::thread m_thread;   // last: started once everything above is ready
};

}  // namespace orvane::update
