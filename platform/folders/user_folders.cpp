#include "platform/folders/user_folders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::platform {

namespace {

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Relative values are invalid and ignored, as the XDG base directory rules
// say: they would name a different folder in every working directory.
std::string xdg_folder(const char* variable, std::string_view below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return joined(account_home(), below_home);
}

struct Account {
  std::string name;
  std::string home;
};

// The effective user's entry in the account database.
std::optional<Account> own_account() {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return Account{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

// Systems with user private groups give each account a group of its own,
// named after it, and a mask that leaves folders group-writable: such a
// group lets no one else in. Any other group may have other members.
bool look_up_group_of_ours_alone(gid_t group) {
  const auto account = own_account();
  if (!account || account->name.empty()) return false;
  const std::string& name = account->name;
  std::vector<char> buffer(16384);
  struct group entry;
  struct group* found = nullptr;
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->gr_name || name != found->gr_name)
    return false;
  for (char** member = found->gr_mem; member && *member; ++member)
    if (name != *member) return false;
  return true;
}

// The account database may be a directory service on the network, and the
// staging folder is checked at every piece of an update: the answer is
// looked up once a run.
bool group_of_ours_alone(gid_t group) {
  if (group != ::getegid()) return false;
  static std::mutex mutex;
  static std::optional<std::pair<gid_t, bool>> known;
  std::lock_guard lock(mutex);
  if (!known || known->first != group) known.emplace(group, look_up_group_of_ours_alone(group));
  return known->second;
}

// Whether another account could rename what is inside the folder. With the
// sticky bit, only an entry's owner (or the folder's) may.
bool others_can_change(const struct stat& info) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return true;
  if ((info.st_mode & S_ISVTX) != 0) return false;
  if ((info.st_mode & S_IWOTH) != 0) return true;
  return (info.st_mode & S_IWGRP) != 0 && !group_of_ours_alone(info.st_gid);
}

}  // namespace

std::string account_home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const auto account = own_account(); account && !account->home.empty()) return account->home;
  // No home at all: a folder the user alone can make is still needed, and
  // the checks on our own folders refuse anyone else's.
  return "/tmp";
}

std::string user_cache_folder() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::string user_data_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

Result<void> out_of_others_reach(const std::string& base, const std::string& folder) {
  std::string_view top = base;
  while (top.size() > 1 && top.back() == '/') top.remove_suffix(1);
  const std::string_view path = folder;
  const bool under = path == top || (path.starts_with(top) && path.size() > top.size() &&
                                     (top == "/" || path[top.size()] == '/'));
  if (!under) return {};
  // Each folder from the base down: the base itself, then every "/" after it.
  for (std::size_t end = top.size();; end = path.find('/', end + 1)) {
    const std::string prefix(path.substr(0, end));
    struct stat info;
    if (!prefix.empty() && prefix.back() != '/' && ::stat(prefix.c_str(), &info) == 0 &&
        others_can_change(info)) {
      return fail("folder " + prefix + " can be changed by another account");
    }
    if (end == std::string_view::npos || end >= path.size()) return {};
  }
}

}  // namespace orvane::platform
