#pragma once
// The three steps of an update as the page drives them: begin a download,
// append base64 pieces, install. Each answers a value or an error string.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/channel/command.h"
#include "update/download_slot.h"
#include "update/exit_after_install.h"

namespace orvane::update {

// How long the page has to take the install's answer before the shell ends.
inline constexpr std::chrono::milliseconds kExitDelayAfterInstall{900};

// Checks the name and kind, creates an empty staging file and makes it the
// pending download. Answers the staging file's path.
Result<std::string> begin_download(DownloadSlot& slot, std::string_view filename,
                                   std::uint64_t total);

// Decodes one base64 piece, appends it to the staging file and reports the
// progress to the page. Answers the bytes received so far.
Result<std::uint64_t> append_chunk(DownloadSlot& slot, platform::AppHandle& app,
                                   std::string_view data);

// Checks that the staged file is the one begin created and complete (and,
// when the slot carries a release key, that `signature` signs it), starts
// the installer and asks the application to exit shortly afterwards.
// Answers the staging file's path. One installer per slot: later installs
// are refused.
Result<std::string> install_download(DownloadSlot& slot, platform::AppHandle& app,
                                     std::optional<std::string_view> signature = std::nullopt);

// The steps of an install, for callers that run the signature check away
// from the main thread.
struct ClaimedInstall {
  PendingDownload download;  // as it was when claimed
  StagedFile staged;         // the staging file, checked to be begin's and complete
};

// Marks the slot's download as handed over (so no second install, and no
// append, is taken meanwhile), then checks that the staged file is the one
// begin created and complete. Gives the slot back when a check fails.
Result<ClaimedInstall> claim_install(DownloadSlot& slot);

// Undoes a claim whose installer was not started.
void give_back_install(DownloadSlot& slot);

// When the slot carries a release key, checks that `signature` signs the
// claimed file; reads the file when the appends' digest cannot stand for
// it, so it may take long: safe on any thread.
Result<void> check_claimed_signature(const DownloadSlot& slot, const ClaimedInstall& claim,
                                     std::optional<std::string_view> signature);

// Starts the claimed installer and asks, through `request_exit`, for the
// application to exit shortly afterwards; gives the slot back when the
// installer cannot be started.
Result<std::string> launch_claimed(DownloadSlot& slot, const ClaimedInstall& claim,
                                   const ExitRequest& request_exit);

}  // namespace orvane::update
