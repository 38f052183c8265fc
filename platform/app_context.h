#pragma once
// What an application hands the platform when it is built: identity, assets,
// the default window icon and the access rule. Settled before the event loop
// runs and read-only afterwards.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/asset.h"
#include "platform/url/url.h"

namespace orvane::platform {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  // What the desktop calls the application (its desktop entry's name), in
  // the user's language; empty: `name`.
  std::string display_name;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;  // width * height * 4 bytes
};

// Who sent an invocation, as the platform established it.
struct Caller {
  // The calling window's label. A window holds exactly one web view, which
  // goes by the same label, so this one value answers for both.
  std::string_view label;
  // Set for pages on the shell's own local scheme.
  bool local = false;
  // The sending document's URL; null when it did not parse.
  const url::Url* url = nullptr;
};

// Decides whether `command` may run for `caller`; the error is the page's
// refusal text.
using AccessRule = std::function<Result<void>(std::string_view command, const Caller& caller)>;

// Whether a page is one of the application's own (the pages the access rule
// admits); such a top document may, for one, download without a click.
using OwnPageRule = std::function<bool(const Caller& caller)>;

struct BuildContext {
  AppInfo info;
  std::vector<Asset> assets;
  std::optional<RgbaImage> default_window_icon;
  AccessRule access;
  OwnPageRule own_pages;  // unset: no page is
};

}  // namespace orvane::platform
