#pragma once
// Objects keep their members in insertion order: event payloads are read by
// pages that may depend on the order in which they were written.
#include <nlohmann/json.hpp>

namespace orvane::platform {
using Json = nlohmann::ordered_json;
}
