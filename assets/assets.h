#pragma once

#include <span>
#include <string_view>

#include "platform/asset.h"

// The local front-end files, compiled into the program and keyed by their
// path from the front-end folder's root with a leading "/".
namespace orvane::assets {

// Every asset, in a fixed order. The storage lives for the whole program.
std::span<const platform::Asset> all();

// The page shown in place of the panel when it cannot be loaded: the
// window fills in the failure, the host and the "Try again" address.
std::string_view error_page();

}  // namespace orvane::assets
