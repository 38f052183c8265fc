#include "update/digest_worker.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace orvane::update {

namespace {

// Two buffers take turns with awaited pieces: one being decoded and
// written, one being hashed.
constexpr std::size_t kSpareBuffers = 2;

}  // namespace

PieceBytes PieceBytes::with_capacity(std::size_t capacity) {
  PieceBytes piece;
  // new[] of a byte type leaves the bytes unset: no page of a large piece
  // is touched before the decoder writes it.
  piece.data.reset(new std::uint8_t[std::max<std::size_t>(capacity, 1)]);
  piece.capacity = capacity;
  return piece;
}

DigestWorker::DigestWorker(std::size_t queue_limit)
    : m_limit(queue_limit), m_thread([this] { run(); }) {}

DigestWorker::~DigestWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

PieceBytes DigestWorker::buffer(std::size_t capacity) {
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
      if (it->capacity < capacity) continue;
      PieceBytes piece = std::move(*it);
      m_spare.erase(it);
      piece.size = 0;
      return piece;
    }
  }
  return PieceBytes::with_capacity(capacity);
}

void DigestWorker::add(PieceBytes piece) {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queued == 0 || m_queued + piece.size <= m_limit; });
    m_queued += piece.size;
    m_most_queued = std::max(m_most_queued, m_queued);
    m_queue.push_back(std::move(piece));
  }
  m_changed.notify_all();
}

void DigestWorker::recycle(PieceBytes piece) {
  std::lock_guard lock(m_mutex);
  keep_spare(std::move(piece));
}

void DigestWorker::keep_spare(PieceBytes piece) {
  if (!piece.data) return;
  if (m_spare.size() < kSpareBuffers) {
    m_spare.push_back(std::move(piece));
    return;
  }
  // The smallest spare gives way to a larger buffer: pieces of one upload
  // are mostly of one size, and a larger buffer serves a smaller piece.
  auto smallest =
      std::min_element(m_spare.begin(), m_spare.end(),
                       [](const auto& a, const auto& b) { return a.capacity < b.capacity; });
  if (smallest->capacity < piece.capacity) *smallest = std::move(piece);
}

Digest DigestWorker::value() const {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return m_queue.empty() && !m_hashing; });
  return m_digest.value();
}

std::size_t DigestWorker::most_queued() const {
  std::lock_guard lock(m_mutex);
  return m_most_queued;
}

void DigestWorker::run() {
  // Named, so that a profile tells its time from the UI thread's.
  (void)::pthread_setname_np(::pthread_self(), "staged-digest");
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    PieceBytes piece = std::move(m_queue.front());
    m_queue.pop_front();
    m_queued -= piece.size;
    m_hashing = true;
    lock.unlock();
    // A full queue waits on this wake-up for room.
    m_changed.notify_all();
    m_digest.update(piece.data.get(), piece.size);
    lock.lock();
    m_hashing = false;
    keep_spare(std::move(piece));
    m_changed.notify_all();
  }
}

}  // namespace orvane::update
