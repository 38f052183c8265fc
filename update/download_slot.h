#pragma once
// The one pending download of the process, shared state behind a lock. A
// body that fails abnormally while holding the lock may have left the record
// half-updated, so the slot is then marked poisoned and refuses all further
// use for the life of the process.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"
#include "update/digest_worker.h"
#include "update/signature.h"
#include "update/staging.h"

namespace orvane::update {

struct PendingDownload {
  std::string path;            // staging file, bytes as the file system has them
  std::uint64_t total = 0;     // announced size; 0 when unknown
  std::uint64_t received = 0;  // decoded bytes appended since begin
  FileIdentity file;           // the staging file begin created
  // The staging folder begin checked, held open so that each piece needs
  // only to see that the path still names it; copies share it.
  std::shared_ptr<const UniqueFd> folder;
  FileIdentity folder_identity;
  // BLAKE2b-512 of the bytes appended so far, kept while nothing but the
  // appends changed the file: `changed_ns` is its change time after the
  // last of them, and `digest_current` is cleared when the file changed in
  // between or an append failed. Install then uses the digest instead of
  // reading the file again. Copies share the one being computed.
  std::shared_ptr<DigestWorker> digest;
  std::int64_t changed_ns = 0;
  bool digest_current = true;
};

// Everything behind the slot's lock.
struct SlotRecord {
  std::optional<PendingDownload> pending;
  // The staging file an installer was started from (or is being started
  // from). Set once: the process starts at most one installer, and never
  // changes the file it handed over.
  std::optional<std::string> handed_over;
  // Set while the handed-over file's signature is being checked: no new
  // download begins until that check has decided.
  bool checking_signature = false;
};

// The refusal once an installer was started.
inline constexpr std::string_view kInstallerAlreadyStarted = "installer already started";

class DownloadSlot {
 public:
  // `program_folder`: the program's folder in the user's cache folder, which
  // holds the staging folder. `release_key`: when set, only installers
  // signed with it are started.
  explicit DownloadSlot(std::string program_folder,
                        std::optional<PublicKey> release_key = std::nullopt)
      : m_program_folder(std::move(program_folder)), m_release_key(release_key) {}

  // Runs `body(SlotRecord&)` under the lock and returns what it returns (a
  // Result). Fails with "state poisoned" when the slot is poisoned, and when
  // the body throws, which poisons it.
  template <class Body>
  auto with_record(Body&& body) -> std::invoke_result_t<Body&, SlotRecord&> {
    std::lock_guard lock(m_mutex);
    if (m_poisoned.load()) return fail("state poisoned");
    try {
      return std::forward<Body>(body)(m_record);
    } catch (...) {
      m_poisoned.store(true);
      return fail("state poisoned");
    }
  }

  // with_record for bodies that need only the pending download.
  template <class Body>
  auto with_lock(Body&& body) -> std::invoke_result_t<Body&, std::optional<PendingDownload>&> {
    return with_record([&](SlotRecord& record) { return body(record.pending); });
  }

  bool poisoned() const { return m_poisoned.load(); }
  const std::optional<PublicKey>& release_key() const { return m_release_key; }
  const std::string& program_folder() const { return m_program_folder; }

 private:
  std::mutex m_mutex;
  SlotRecord m_record;  // guarded by m_mutex
  std::atomic<bool> m_poisoned{false};
  const std::string m_program_folder;
  const std::optional<PublicKey> m_release_key;
};

}  // namespace orvane::update
