#include "update/download.h"

#include <sys/stat.h>

#include <optional>
#include <thread>
#include <vector>

#include "update/base64.h"
#include "update/installer_launch.h"
#include "update/installer_name.h"
#include "update/lossy_utf8.h"
#include "update/progress.h"
#include "update/staging.h"

namespace orvane::update {

Result<std::string> begin_download(DownloadSlot& slot, std::string_view filename,
                                   std::uint64_t total) {
  auto name = clean_installer_name(filename);
  if (!name) return fail(name.error());
  if (auto kind = require_installer_kind(*name); !kind) return fail(kind.error());

  const std::string folder_path = staging_folder();
  auto folder = prepare_staging_folder(folder_path);
  if (!folder) return fail(folder.error());
  if (auto created = create_empty_staging_file(*folder, *name); !created) {
    return fail(created.error());
  }
  folder->reset();

  std::string path = join_path(folder_path, *name);
  auto replaced = slot.with_lock([&](std::optional<PendingDownload>& pending) -> Result<void> {
    pending = PendingDownload{path, total, 0};
    return {};
  });
  if (!replaced) return fail(replaced.error());
  return lossy_utf8(path);
}

Result<std::uint64_t> append_chunk(DownloadSlot& slot, platform::AppHandle& app,
                                   std::string_view data) {
  // Decoding comes first, so a bad piece is reported as such whatever the
  // state of the download.
  auto bytes = decode_base64(data);
  if (!bytes) return fail("bad base64");

  struct Progress {
    std::uint64_t received;
    std::uint64_t total;
  };
  // The whole open-write-close happens under the lock, so `received` always
  // equals the bytes appended.
  auto progress = slot.with_lock([&](std::optional<PendingDownload>& pending) -> Result<Progress> {
    if (!pending) return fail("no download in progress");
    const StagingPath target = split_staging_path(pending->path);
    auto folder = open_staging_folder(target.folder);
    if (!folder) return fail(folder.error());
    auto appended = append_to_staging_file(*folder, target.name, bytes->data(), bytes->size());
    if (!appended) return fail(appended.error());
    pending->received += bytes->size();
    return Progress{pending->received, pending->total};
  });
  if (!progress) return fail(progress.error());

  try {
    app.emit(kProgressEvent, progress_payload(progress->received, progress->total));
  } catch (...) {
    // The bytes are stored whether or not a page hears of it.
  }
  return progress->received;
}

Result<std::string> install_download(DownloadSlot& slot, platform::AppHandle& app) {
  auto copy =
      slot.with_lock([](std::optional<PendingDownload>& pending) -> Result<PendingDownload> {
        if (!pending) return fail("no download in progress");
        return *pending;
      });
  if (!copy) return fail(copy.error());
  const PendingDownload& download = *copy;

  struct stat info;
  if (::stat(download.path.c_str(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != download.received) {
    return fail("incomplete download");
  }
  if (download.total != 0 && download.received != download.total) return fail("size mismatch");

  if (auto started = start_installer(download.path); !started) return fail(started.error());

  // The page gets the answer first; the shell ends once it had time to.
  std::thread([&app] {
    std::this_thread::sleep_for(kExitDelayAfterInstall);
    app.request_exit(0);
  }).detach();
  return lossy_utf8(download.path);
}

}  // namespace orvane::update
