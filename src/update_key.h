#pragma once
#include <string_view>

namespace orvane {
// The minisign public key that signs installers, fixed when the program is
// built (empty: installers are not signature-checked); one generated file
// per executable.
extern const std::string_view kUpdatePublicKey;
}  // namespace orvane
