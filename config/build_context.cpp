#include "config/build_context.h"

#include "assets/assets.h"
#include "config/access_rule.h"
#include "config/semantic_version.h"
#include "icons/default_window_icon.h"

namespace orvane::config {

Result<platform::BuildContext> create_build_context(CommandNames commands) {
  platform::BuildContext context;
  context.info = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier)};

  auto version = parse_semantic_version(kVersion);
  if (!version) return fail("invalid version " + std::string(kVersion) + ": " + version.error());

  auto access = build_access_rule(commands);
  if (!access) return access.failure();
  context.access = std::move(access).value();
  auto own_pages = build_own_page_rule(commands);
  if (!own_pages) return own_pages.failure();
  context.own_pages = std::move(own_pages).value();

  const auto embedded = assets::all();
  context.assets.assign(embedded.begin(), embedded.end());
  context.default_window_icon =
      platform::RgbaImage{icons::kDefaultWindowIconWidth, icons::kDefaultWindowIconHeight,
                          std::span<const std::uint8_t>(icons::kDefaultWindowIconRgba,
                                                        sizeof icons::kDefaultWindowIconRgba)};
  return context;
}

}  // namespace orvane::config
