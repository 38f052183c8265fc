#pragma once
// File-system paths are bytes; the page gets text.
#include <string>
#include <string_view>

namespace orvane::update {

// `bytes` read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace orvane::update
