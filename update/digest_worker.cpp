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

DigestWorker::DigestWorker(std::size_t queue_limit, std::size_t wake_bytes)
    : m_limit(queue_limit), m_wake_bytes(wake_bytes), m_thread([this] { run(); }) {}

DigestWorker::~DigestWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_work.notify_one();
  m_thread.join();
}

PieceBytes DigestWorker::buffer(std::size_t capacity) {
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
      if (it->capacity < capacity) continue;
      PieceBytes piece = std::move(*it);
      m_spare.erase(it);
      m_spare_bytes -= piece.capacity;
      piece.size = 0;
      return piece;
    }
  }
  return PieceBytes::with_capacity(capacity);
}

bool DigestWorker::wake() const {
  if (m_awake || m_queue.empty()) return false;
  m_awake = true;
  return true;
}

void DigestWorker::add(PieceBytes piece) {
  std::unique_lock lock(m_mutex);
  const auto room = [&] { return m_queued == 0 || m_queued + piece.size <= m_limit; };
  if (!room()) {
    if (wake()) m_work.notify_one();
    m_settled.wait(lock, room);
  }
  m_queued += piece.size;
  m_most_queued = std::max(m_most_queued, m_queued);
  m_queue.push_back(std::move(piece));
  const bool woken = m_queued >= m_wake_bytes && wake();
  lock.unlock();
  // Outside the lock: the thread would otherwise wake only to wait for it.
  if (woken) m_work.notify_one();
}

void DigestWorker::recycle(PieceBytes piece) {
  std::lock_guard lock(m_mutex);
  keep_spare(std::move(piece));
}

void DigestWorker::keep_spare(PieceBytes piece) {
  if (!piece.data) return;
  // Enough spares for the pieces that gather before a wake-up, and at
  // least two: one being decoded and written while one is hashed.
  if (m_spare.size() < kSpareBuffers || m_spare_bytes + piece.capacity <= m_wake_bytes) {
    m_spare_bytes += piece.capacity;
    m_spare.push_back(std::move(piece));
    return;
  }
  // The smallest spare gives way to a larger buffer: pieces of one upload
  // are mostly of one size, and a larger buffer serves a smaller piece.
  auto smallest =
      std::min_element(m_spare.begin(), m_spare.end(),
                       [](const auto& a, const auto& b) { return a.capacity < b.capacity; });
  if (smallest->capacity < piece.capacity) {
    m_spare_bytes += piece.capacity - smallest->capacity;
    *smallest = std::move(piece);
  }
}

Digest DigestWorker::value() const {
  std::unique_lock lock(m_mutex);
  // Whatever is still gathering is wanted now.
  if (wake()) m_work.notify_one();
  m_settled.wait(lock, [&] { return m_queue.empty() && !m_hashing; });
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
    m_work.wait(lock, [&] { return m_stop || m_awake; });
    if (m_stop) return;
    // Once woken, the thread goes on until nothing waits: pieces added
    // meanwhile need no wake-up of their own.
    while (!m_queue.empty() && !m_stop) {
      PieceBytes piece = std::move(m_queue.front());
      m_queue.pop_front();
      m_queued -= piece.size;
      m_hashing = true;
      lock.unlock();
      // A full queue waits on this for room.
      m_settled.notify_all();
      m_digest.update(piece.data.get(), piece.size);
      lock.lock();
      m_hashing = false;
      keep_spare(std::move(piece));
    }
    m_awake = false;
    // The value waits on this for an empty queue.
    m_settled.notify_all();
  }
}

}  // namespace orvane::update
