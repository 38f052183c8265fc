#pragma once
// A page that imitates the wire format: it writes a request straight into
// the DOM, bypassing the host API, as hostile script could.
#include <string>
#include <string_view>

#include "platform/channel/host_events.h"

namespace orvane::e2e {

// Script for js(): sends request `id` for `command` with the metadata
// object `metadata` (JavaScript source, e.g. "{ url: '...', token: 'x' }")
// and resolves with the raw response detail.
inline std::string forged_request_script(std::string_view id, std::string_view command,
                                         std::string_view metadata) {
  return "return await new Promise((resolve) => {"
         "  document.addEventListener('" +
         std::string(platform::host_events::kResponse) +
         "', (e) => resolve(e.detail));"
         "  document.dispatchEvent(new CustomEvent('" +
         platform::host_events::kRequest + "', { detail: '" + std::string(id) + "\\u0000\\u0000\"" +
         std::string(command) + "\"\\u0000J' + JSON.stringify(" + std::string(metadata) +
         ") }));});";
}

}  // namespace orvane::e2e
