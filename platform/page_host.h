#pragma once
// The host a person is shown for a page: in the error page and in the
// titles of the engine's dialogs.
#include <string>
#include <string_view>

namespace orvane::platform {

// The serialised host of a web address (http, https; IPv6 in brackets,
// international names in their ASCII form, which cannot pass for another
// name); empty for an address that does not parse or has no host of its own
// (the local scheme, about:, data:).
std::string page_host(std::string_view address);

// Names and addresses that never leave the machine, for which "no network"
// is never the reason a load failed.
bool is_loopback_host(std::string_view host);

}  // namespace orvane::platform
