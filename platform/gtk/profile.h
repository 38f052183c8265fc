#pragma once
// The web context every window shares, with its website data in folders of
// the application's own: cookies that outlive a run, local storage, caches.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/app_context.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

// The folder name under the XDG data and cache folders: the product name in
// lower case (the identifier when there is no name), so that it does not
// depend on what the executable happens to be called.
std::string profile_folder_name(const AppInfo& info);

struct Profile {
  GObjectPtr<WebKitWebContext> context;
  std::string data_folder;   // empty when the data could not be kept
  std::string cache_folder;
  std::string cookie_file;
};

// Creates (or tightens to 0700) the data and cache folders and the cookie
// database (0600), and a context whose data manager uses them. When the
// folders cannot be used the context keeps its data for this run only, with
// a warning.
Profile create_profile(const AppInfo& info);

}  // namespace orvane::platform
