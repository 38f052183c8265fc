#pragma once
// The update commands as rows of the command table.
#include <vector>

#include "platform/channel/dispatch.h"

namespace orvane::update {

// orvane_update_begin {filename, total?}, orvane_update_chunk {data} and
// orvane_update_install {} (with `signed_installers`, {signature?}: a build
// without a release key takes no argument there, whatever the page sends).
// Their bodies use the DownloadSlot registered in the application's shared
// state.
std::vector<platform::CommandRow> update_commands(bool signed_installers = false);

}  // namespace orvane::update
