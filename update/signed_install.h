#pragma once
// Install for a build that carries a release key. Checking a signature may
// read the whole installer, so it runs on a thread of its own and the window
// keeps answering meanwhile; the download stays handed over until the check
// has decided, so a second install, an append or a new begin is refused.
#include <memory>
#include <optional>
#include <string>

#include "platform/channel/command.h"
#include "update/download_slot.h"

namespace orvane::update {

// Runs the checks that need no reading at once, and answers `responder`
// with their error if one fails. Otherwise checks `signature` on a new
// thread and then, if the application is still there, starts the installer
// and answers the staging file's path; a refused signature gives the slot
// back and answers its error. Main thread only; the answer may be given on
// the checking thread.
void install_signed_download(std::shared_ptr<DownloadSlot> slot, platform::AppHandle& app,
                             std::optional<std::string> signature, platform::Responder responder);

}  // namespace orvane::update
