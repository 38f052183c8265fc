#pragma once
// The update commands as rows of the command table.
#include <vector>

#include "platform/dispatch.h"

namespace orvane::update {

// orvane_update_begin {filename, total?}, orvane_update_chunk {data} and
// orvane_update_install {}. Their bodies use the DownloadSlot registered in
// the application's shared state.
std::vector<platform::CommandRow> update_commands();

}  // namespace orvane::update
