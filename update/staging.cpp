#include "update/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/user_folders.h"
#include "platform/process/process.h"

namespace orvane::update {

namespace {

using platform::os_error_text;

constexpr const char* kUnsafeFolder = "unsafe staging folder";

// Creates every missing folder of `path`, like "mkdir -p". mkdir applies
// the file-creation mask, which can only take bits away from 0700, so the
// mode of each new folder is set again to be exactly `mode`.
Result<void> create_folders(const std::string& path, mode_t mode) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      if (::mkdir(prefix.c_str(), mode) == 0) {
        (void)::chmod(prefix.c_str(), mode);
      } else if (errno != EEXIST) {
        return fail(os_error_text(errno));
      }
    }
    if (end == std::string::npos) return {};
  }
}

// Held while a staging file is created and while the start-up clean-up
// judges and removes one, so that the clean-up never removes a file that
// begin has just emptied for a new download.
std::mutex& staging_files_mutex() {
  // Never destroyed: the start-up clean-up thread may still hold it while
  // the process ends.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// A file's status-change time in nanoseconds: every write, truncation or
// change of mode moves it on, and no program can set it back.
std::int64_t change_time_ns(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

// Fails with "unsafe staging folder" when a folder from the user cache
// folder down to the one holding `folder` lets another account move ours
// aside for its own (`folder` itself has stricter checks of its own). Each
// such folder is warned about once: every later upload meets it again.
Result<void> check_folders_above(const std::string& folder) {
  auto reach = platform::out_of_others_reach(platform::user_cache_folder(),
                                             split_staging_path(folder).folder);
  if (reach) return {};
  static std::mutex* mutex = new std::mutex;  // never destroyed, as staging_files_mutex()
  static std::string* warned = new std::string;
  std::lock_guard lock(*mutex);
  if (*warned != reach.error()) {
    *warned = reach.error();
    g_warning("installers are not staged: %s", warned->c_str());
  }
  return fail(kUnsafeFolder);
}

}  // namespace

Result<std::string> staging_folder(std::string_view program_folder) {
  if (program_folder.empty() || program_folder == "." || program_folder == ".." ||
      program_folder.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return fail("unusable program folder name");
  return join_path(join_path(platform::user_cache_folder(), program_folder), kStagingFolderName);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

StagingPath split_staging_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

namespace {

// A folder of ours that no other account may write into.
bool is_private_folder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

Result<UniqueFd> prepare_staging_folder(const std::string& folder) {
  // Nothing is made inside a cache folder that another account can change.
  ORVANE_TRY(check_folders_above(folder));
  ORVANE_TRY(create_folders(folder, 0700));
  return open_staging_folder(folder);
}

Result<UniqueFd> open_staging_folder(const std::string& folder) {
  // Our folder being private is not enough when a folder above it can be
  // changed by another account.
  ORVANE_TRY(check_folders_above(folder));
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const int error = errno;
    // A symbolic link or a non-folder where the folder should be is refused
    // as unsafe; a missing path or a denied lookup is the system's failure.
    struct stat entry;
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.c_str(), &entry) == 0 &&
        !S_ISDIR(entry.st_mode)) {
      return fail(kUnsafeFolder);
    }
    return fail(os_error_text(error));
  }
  // The checks look at the opened folder itself, so the folder written into
  // is the folder that was checked.
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return fail(os_error_text(errno));
  if (!is_private_folder(info)) return fail(kUnsafeFolder);
  return fd;
}

Result<FileIdentity> identity_of(const UniqueFd& fd) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return fail(os_error_text(errno));
  return FileIdentity{info.st_dev, info.st_ino};
}

Result<bool> still_staging_folder(const std::string& folder, const FileIdentity& checked) {
  ORVANE_TRY(check_folders_above(folder));
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) return fail(os_error_text(errno));
  // What open_staging_folder refuses: a link or a non-folder in its place, a
  // folder of another owner, one that others may write.
  if (!is_private_folder(info)) return fail(kUnsafeFolder);
  return FileIdentity{info.st_dev, info.st_ino} == checked;
}

Result<StagedFile> open_staged_file(const std::string& path, const FileIdentity& expected) {
  const StagingPath target = split_staging_path(path);
  const UniqueFd folder = ORVANE_TRY(open_staging_folder(target.folder));
  // O_NONBLOCK: whatever is found there, the open itself never waits.
  UniqueFd file(
      ::openat(folder.get(), target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ELOOP) return fail(std::string(kStagingFileReplaced));
    return fail("incomplete download");
  }
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return fail("incomplete download");
  if (!S_ISREG(info.st_mode) || FileIdentity{info.st_dev, info.st_ino} != expected) {
    return fail(std::string(kStagingFileReplaced));
  }
  return StagedFile{std::move(file), static_cast<std::uint64_t>(info.st_size),
                    change_time_ns(info)};
}

Result<StagingFileState> create_empty_staging_file(const UniqueFd& folder,
                                                   const std::string& name) {
  std::lock_guard lock(staging_files_mutex());
  UniqueFd file(::openat(folder.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return fail(os_error_text(errno));
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail(os_error_text(EINVAL));
  return StagingFileState{{info.st_dev, info.st_ino}, change_time_ns(info)};
}

std::size_t remove_stale_staged_files(const std::string& folder, std::chrono::seconds max_age) {
  auto opened = open_staging_folder(folder);
  if (!opened) return 0;
  // The listing gets a descriptor of its own; the checked one stays for
  // the removals.
  UniqueFd copy(::fcntl(opened->get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return 0;
  DIR* listing = ::fdopendir(copy.get());
  if (listing == nullptr) return 0;
  (void)copy.release();  // closedir closes it
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);

  std::size_t removed = 0;
  for (const std::string& name : names) {
    std::lock_guard lock(staging_files_mutex());
    struct stat info;
    if (::fstatat(opened->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    const std::time_t now = std::time(nullptr);
    if (now - info.st_mtime <= max_age.count()) continue;
    if (::unlinkat(opened->get(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

void remove_stale_staged_files_in_background(std::string_view program_folder) {
  // Reads the environment here, on the calling thread.
  auto folder = staging_folder(program_folder);
  if (!folder) return;  // nothing can have been staged under such a name
  std::thread([folder = std::move(*folder)] {
    remove_stale_staged_files(folder, kStaleStagedFileAge);
  }).detach();
}

Result<AppendStamps> append_to_staging_file(const UniqueFd& folder, const std::string& name,
                                            const std::uint8_t* data, std::size_t size) {
  // No O_CREAT: a staging file that disappeared is an error, not a new file.
  UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return fail(os_error_text(errno));
  AppendStamps stamps;
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return fail(os_error_text(errno));
  stamps.before_ns = change_time_ns(info);
  while (size > 0) {
    const ssize_t written = ::write(file.get(), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (written == 0) return fail(os_error_text(EIO));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  if (::fstat(file.get(), &info) != 0) return fail(os_error_text(errno));
  stamps.after_ns = change_time_ns(info);
  return stamps;
}

}  // namespace orvane::update
