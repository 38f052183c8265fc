#pragma once
// The one capability of the build: what the panel's pages may call.
#include <string>

#include "config/permissions.h"
#include "platform/permissions/acl.h"

namespace orvane::config {

inline constexpr char kPanelAccessCapability[] = "panel-access";

// The remote URL patterns of the capability: exactly the panel host over
// HTTPS, and every subdomain (at any depth) of the service's domain.
std::string panel_host_pattern();
std::string service_subdomains_pattern();

// Window "main", no web-view patterns, the local scheme and the two remote
// patterns; the nine platform default sets and the allow permission of each
// of `commands`, in name order.
platform::Capability panel_access_capability(CommandNames commands);

}  // namespace orvane::config
