/*
 * Gathers the compiled-in identity, access rules, page assets and window icon into one
 * platform::BuildContext. The version and the permission tables are checked before the assets and
 * icon are filled in, and a failure in either ends the work with an error instead of a partly
 * filled context.
 */
#include "config/build_context.h"

#include <glib/gi18n.h>

#include "assets/assets.h"
#include "config/access_rule.h"
#include "config/semantic_version.h"
#include "icons/default_window_icon.h"

namespace orvane::config {

Result<platform::BuildContext> create_build_context(CommandNames commands) {
  platform::BuildContext context;
  context.info = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier),
                  /* Translators: the application's name as the desktop shows it (its
                     desktop entry's Name), for instance above its notifications. */
                  _("Qaltis")};

  // Parsed only to refuse a malformed version; the context keeps the text, and the parsed numbers
  // go unused.
  auto version = parse_semantic_version(kVersion);
  if (!version) return fail("invalid version " + std::string(kVersion) + ": " + version.error());

  auto rules = ORVANE_TRY(build_access_rules(commands));
  context.access = std::move(rules.access);
  context.own_pages = std::move(rules.own_pages);

  const auto embedded = assets::all();
  context.assets.assign(embedded.begin(), embedded.end());
  context.default_window_icon =
      platform::RgbaImage{icons::kDefaultWindowIconWidth, icons::kDefaultWindowIconHeight,
                          std::span<const std::uint8_t>(icons::kDefaultWindowIconRgba,
                                                        sizeof icons::kDefaultWindowIconRgba)};
  return context;
}

}  // namespace orvane::config
