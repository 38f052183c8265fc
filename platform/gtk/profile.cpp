#include "platform/gtk/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/folders/user_folders.h"
#include "platform/gtk/engine_settings.h"

namespace orvane::platform {

namespace {

constexpr char kCookieFile[] = "cookies.sqlite";

std::string errno_text(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The folder itself must be ours and private: everything the engine writes
// below it (storage, caches, the cookie journal) is then out of other
// accounts' reach whatever mode the engine gives it. A link the user made
// to keep the data elsewhere is followed; what it leads to must be ours.
Result<void> private_folder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return fail(errno_text("cannot create", path));
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fail(errno_text("cannot open folder", path));
  struct stat st {};
  Result<void> outcome{};
  if (fstat(fd.get(), &st) != 0)
    outcome = fail(errno_text("cannot inspect", path));
  else if (st.st_uid != geteuid())
    outcome = fail("folder " + path + " belongs to another account");
  else if ((st.st_mode & 07777) != 0700 && fchmod(fd.get(), 0700) != 0)
    outcome = fail(errno_text("cannot restrict", path));
  return outcome;
}

// SQLite gives its journal and write-ahead files the mode of the database
// file, so a database made 0600 before the engine opens it keeps every file
// of it private, also those created later in the run.
Result<void> private_file(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return fail(errno_text("cannot open", path));
  struct stat st {};
  Result<void> outcome{};
  if (fstat(fd.get(), &st) != 0)
    outcome = fail(errno_text("cannot inspect", path));
  else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
    outcome = fail(path + " is not a file of this account");
  else if ((st.st_mode & 07777) != 0600 && fchmod(fd.get(), 0600) != 0)
    outcome = fail(errno_text("cannot restrict", path));
  return outcome;
}

std::string under(const std::string& base, const std::string& name) {
  GCharPtr path(g_build_filename(base.c_str(), name.c_str(), nullptr));
  return path.get();
}

}  // namespace

std::string profile_folder_name(const AppInfo& info) {
  std::string name = !info.name.empty() ? info.name : info.identifier;
  if (name.empty()) name = g_get_prgname() ? g_get_prgname() : "webapp";
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // One path component, never a way out of the base folder.
    if (c == '/' || c == '\\') c = '-';
  }
  if (name == "." || name == "..") name = "webapp";
  return name;
}

Profile create_profile(const AppInfo& info) {
  Profile profile;
  const std::string name = profile_folder_name(info);
  // The same lookup as the staging folder's, so both are in one cache folder.
  const std::string data_base = user_data_folder();
  const std::string cache_base = user_cache_folder();
  const std::string data = under(data_base, name);
  const std::string cache = under(cache_base, name);
  const std::string cookies = under(data, kCookieFile);

  // Another account that can move our folder aside and make its own would
  // be handed the cookies, storage and cache of the panel.
  Result<void> ready = out_of_others_reach(data_base, data);
  if (ready) ready = out_of_others_reach(cache_base, cache);
  if (ready) ready = private_folder(data);
  if (ready) ready = private_folder(cache);
  if (ready) ready = private_file(cookies);

  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (ready) {
    manager = adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
    profile.data_folder = data;
    profile.cache_folder = cache;
    profile.cookie_file = cookies;
  } else {
    g_warning("website data is kept for this run only: %s", ready.error().c_str());
    manager = adopt(webkit_website_data_manager_new_ephemeral());
  }
  profile.context = adopt(new_web_context(window_engine_settings(), manager.get()));
  if (ready) {
    // Session cookies stay in memory and end with the run; only cookies
    // with an expiry are written.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  return profile;
}

}  // namespace orvane::platform
