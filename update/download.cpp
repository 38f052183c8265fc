#include "update/download.h"

#include <optional>

#include "base/utf8.h"
#include "update/base64.h"
#include "update/exit_after_install.h"
#include "update/installer_launch.h"
#include "update/installer_name.h"
#include "update/progress.h"
#include "update/staging.h"

namespace orvane::update {

Result<std::string> begin_download(DownloadSlot& slot, std::string_view filename,
                                   std::uint64_t total) {
  const std::string name = ORVANE_TRY(clean_installer_name(filename));
  ORVANE_TRY(require_installer_kind(name));

  const std::string folder_path = ORVANE_TRY(staging_folder(slot.program_folder()));
  const std::string path = join_path(folder_path, name);
  // The file is made under the lock: a poisoned slot, or a name that was
  // handed to an installer, is refused before anything on disk changes.
  auto begin = [&](SlotRecord& record) -> Result<void> {
    if (record.handed_over == path || record.checking_signature)
      return fail(std::string(kInstallerAlreadyStarted));
    UniqueFd folder = ORVANE_TRY(prepare_staging_folder(folder_path));
    const FileIdentity folder_identity = ORVANE_TRY(identity_of(folder));
    const auto created = ORVANE_TRY(create_empty_staging_file(folder, name));
    PendingDownload download;
    download.path = path;
    download.total = total;
    download.file = created.file;
    download.folder = std::make_shared<const UniqueFd>(std::move(folder));
    download.folder_identity = folder_identity;
    download.digest = std::make_shared<DigestWorker>();
    download.changed_ns = created.changed_ns;
    record.pending = std::move(download);
    return {};
  };
  ORVANE_TRY(slot.with_record(begin));
  return utf8_replace_ill_formed(path);
}

Result<std::uint64_t> append_chunk(DownloadSlot& slot, platform::AppHandle& app,
                                   std::string_view data) {
  // Decoding comes first, so a bad piece is reported as such whatever the
  // state of the download. It decodes into a buffer an earlier piece was
  // hashed from, when one is free.
  std::shared_ptr<DigestWorker> digest;
  (void)slot.with_lock([&](std::optional<PendingDownload>& pending) -> Result<void> {
    if (pending) digest = pending->digest;
    return {};
  });
  const std::size_t capacity = base64_decode_capacity(data.size());
  PieceBytes bytes = digest ? digest->buffer(capacity) : PieceBytes::with_capacity(capacity);
  const auto decoded = decode_base64_into(data, bytes.data.get());
  if (!decoded) return fail("bad base64");
  bytes.size = *decoded;

  struct Progress {
    std::uint64_t received;
    std::uint64_t total;
  };
  // The whole write and hand-over happen under the lock, so `received`
  // always equals the bytes appended and the digest takes them in order.
  auto append = [&](SlotRecord& record) -> Result<Progress> {
    auto& pending = record.pending;
    if (!pending) return fail("no download in progress");
    // The installer may be reading the file right now.
    if (record.handed_over == pending->path) return fail(std::string(kInstallerAlreadyStarted));
    const StagingPath target = split_staging_path(pending->path);
    // The folder begin checked while the path still names it; a folder that
    // took its place is opened and checked as begin did.
    UniqueFd replacement;
    const UniqueFd* folder = pending->folder.get();
    if (!folder || !ORVANE_TRY(still_staging_folder(target.folder, pending->folder_identity))) {
      replacement = ORVANE_TRY(open_staging_folder(target.folder));
      folder = &replacement;
    }
    auto appended = append_to_staging_file(*folder, target.name, bytes.data.get(), bytes.size);
    if (!appended) {
      // Some of the bytes may be in the file now: the digest no longer
      // follows it.
      pending->digest_current = false;
      return appended.failure();
    }
    // Something else changed the file since the last append: the digest
    // describes bytes it may no longer hold.
    if (appended->before_ns != pending->changed_ns) pending->digest_current = false;
    pending->changed_ns = appended->after_ns;
    pending->received += bytes.size;
    if (pending->digest && pending->digest_current)
      pending->digest->add(std::move(bytes));
    else if (pending->digest)
      pending->digest->recycle(std::move(bytes));
    return Progress{pending->received, pending->total};
  };
  const Progress progress = ORVANE_TRY(slot.with_record(append));

  try {
    app.emit(kProgressEvent, progress_payload(progress.received, progress.total));
  } catch (...) {
    // The bytes are stored whether or not a page hears of it.
  }
  return progress.received;
}

Result<ClaimedInstall> claim_install(DownloadSlot& slot) {
  // The slot is claimed for this install at once, so that no second one
  // can start an installer, and given back if this one fails.
  auto claim = [](SlotRecord& record) -> Result<PendingDownload> {
    if (!record.pending) return fail("no download in progress");
    if (record.handed_over) return fail(std::string(kInstallerAlreadyStarted));
    record.handed_over = record.pending->path;
    return *record.pending;
  };
  PendingDownload copy = ORVANE_TRY(slot.with_record(claim));

  auto checked = [&]() -> Result<StagedFile> {
    StagedFile staged = ORVANE_TRY(open_staged_file(copy.path, copy.file));
    if (staged.size == 0 || staged.size != copy.received) {
      return fail("incomplete download");
    }
    if (copy.total != 0 && copy.received != copy.total) {
      return fail("size mismatch");
    }
    return staged;
  }();
  if (!checked) {
    give_back_install(slot);
    return checked.failure();
  }
  return ClaimedInstall{std::move(copy), std::move(checked).value()};
}

void give_back_install(DownloadSlot& slot) {
  (void)slot.with_record([](SlotRecord& record) -> Result<void> {
    record.handed_over.reset();
    record.checking_signature = false;
    return {};
  });
}

Result<void> check_claimed_signature(const DownloadSlot& slot, const ClaimedInstall& claim,
                                     std::optional<std::string_view> signature) {
  const auto& key = slot.release_key();
  if (!key) return {};
  if (!signature) return fail(std::string(kMissingSignature));
  // The digest of the appends stands for the file only while the file is
  // unchanged since the last of them; otherwise it is read again.
  const PendingDownload& download = claim.download;
  const bool digest_holds =
      download.digest && download.digest_current && claim.staged.changed_ns == download.changed_ns;
  // Waits for the pieces still being hashed: after the claim no more come.
  const Digest digest = digest_holds ? download.digest->value() : Digest{};
  return verify_file_signature(*key, *signature, claim.staged.fd.get(), claim.staged.size,
                               digest_holds ? &digest : nullptr);
}

Result<std::string> launch_claimed(DownloadSlot& slot, const ClaimedInstall& claim,
                                   const ExitRequest& request_exit) {
  auto started = start_installer(claim.download.path, claim.staged.fd.get());
  if (!started) {
    give_back_install(slot);
    return started.failure();
  }
  // The page gets the answer first; the shell ends once it had time to.
  request_exit(kExitDelayAfterInstall, 0);
  return utf8_replace_ill_formed(claim.download.path);
}

Result<std::string> install_download(DownloadSlot& slot, platform::AppHandle& app,
                                     std::optional<std::string_view> signature) {
  const ClaimedInstall claim = ORVANE_TRY(claim_install(slot));
  if (auto verified = check_claimed_signature(slot, claim, signature); !verified) {
    give_back_install(slot);
    return verified.failure();
  }
  return launch_claimed(slot, claim, exit_requester(app));
}

}  // namespace orvane::update
