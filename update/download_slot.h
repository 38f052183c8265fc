#pragma once
// The one pending download of the process, shared state behind a lock. A
// body that fails abnormally while holding the lock may have left the record
// half-updated, so the slot is then marked poisoned and refuses all further
// use for the life of the process.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/result.h"

namespace orvane::update {

struct PendingDownload {
  std::string path;            // staging file, bytes as the file system has them
  std::uint64_t total = 0;     // announced size; 0 when unknown
  std::uint64_t received = 0;  // decoded bytes appended since begin
};

class DownloadSlot {
 public:
  // Runs `body(std::optional<PendingDownload>&)` under the lock and returns
  // what it returns (a Result). Fails with "state poisoned" when the slot is
  // poisoned, and when the body throws, which poisons it.
  template <class Body>
  auto with_lock(Body&& body) -> std::invoke_result_t<Body&, std::optional<PendingDownload>&> {
    std::lock_guard lock(m_mutex);
    if (m_poisoned.load()) return fail("state poisoned");
    try {
      return std::forward<Body>(body)(m_pending);
    } catch (...) {
      m_poisoned.store(true);
      return fail("state poisoned");
    }
  }

  bool poisoned() const { return m_poisoned.load(); }

 private:
  std::mutex m_mutex;
  std::optional<PendingDownload> m_pending;  // guarded by m_mutex
  std::atomic<bool> m_poisoned{false};
};

}  // namespace orvane::update
