#pragma once
#include <webkit2/webkit2.h>

#include <span>
#include <string_view>
#include <vector>

#include "platform/app_context.h"

namespace orvane::platform {

// Content type for an asset path, from its extension.
std::string_view content_type_for(std::string_view path);

// Serves (a copy of) `assets` on the local scheme.
void register_local_scheme(WebKitWebContext* context, const std::vector<Asset>& assets);

}  // namespace orvane::platform
