#pragma once
// The engine takes a bare language code ("fa"), pages send language tags
// ("fa-IR", or the POSIX-style "en_US").
#include <string>
#include <string_view>

namespace orvane::speech {

// The part of `tag` before its first "-" or "_"; the whole tag when it has
// neither. May be empty ("" or "-x").
std::string engine_language(std::string_view tag);

}  // namespace orvane::speech
