#pragma once
// The user's base folders as the XDG base directory rules define them, read
// from the environment on every call (GLib's own lookup keeps the first
// answer for good and takes a relative value as it is), and the check that
// keeps our folders inside them out of other accounts' reach.
#include <string>

#include "base/result.h"

namespace orvane::platform {

// XDG_CACHE_HOME when it is an absolute path, otherwise "<home>/.cache".
std::string user_cache_folder();
// XDG_DATA_HOME when it is an absolute path, otherwise
// "<home>/.local/share".
std::string user_data_folder();
// The home folder: HOME when set and not empty, else the account's.
std::string account_home();

// Fails, naming the folder, when `base` or a folder below it on the way to
// `folder` could be renamed or replaced by another account: one that others,
// or a group other than the account's own private one, may write without the
// sticky bit, or that belongs to an account other than ours or root. Such an account could move our
// folder aside and put its own in its place. Folders not there yet are passed over (whoever makes
// them owns them), and so is a `folder` outside `base`.
Result<void> out_of_others_reach(const std::string& base, const std::string& folder);

}  // namespace orvane::platform
