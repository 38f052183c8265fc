#pragma once
// The progress the page is told after every chunk.
#include <cstdint>
#include <string_view>

#include "platform/channel/json.h"

namespace orvane::update {

inline constexpr std::string_view kProgressEvent = "orvane://update-progress";

// received / total as a whole percent, halves rounded away from zero and
// capped at 100; -1 when the total is unknown (0).
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// {"received":..,"total":..,"percent":..}, members in that order.
platform::Json progress_payload(std::uint64_t received, std::uint64_t total);

}  // namespace orvane::update
