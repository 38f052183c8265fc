#include "update/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process.h"

namespace orvane::update {

namespace {

using platform::os_error_text;

constexpr const char* kUnsafeFolder = "unsafe staging folder";

// Creates every missing folder of `path`, like "mkdir -p".
Result<void> create_folders(const std::string& path, mode_t mode) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), mode) != 0 &&
        errno != EEXIST) {
      return fail(os_error_text(errno));
    }
    if (end == std::string::npos) return {};
  }
}

}  // namespace

std::string temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

std::string staging_folder() { return join_path(temporary_folder(), kStagingFolderName); }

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

Result<UniqueFd> prepare_staging_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno == ENOENT) {
      const StagingPath parts = split_staging_path(folder);
      if (auto made = create_folders(parts.folder, 0777); !made) return fail(made.error());
      if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
    } else if (errno != EEXIST) {
      return fail(os_error_text(errno));
    }
  }
  return open_staging_folder(folder);
}

Result<UniqueFd> open_staging_folder(const std::string& folder) {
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
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail(kUnsafeFolder);
  }
  return fd;
}

Result<void> create_empty_staging_file(const UniqueFd& folder, const std::string& name) {
  UniqueFd file(::openat(folder.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return fail(os_error_text(errno));
  return {};
}

Result<void> append_to_staging_file(const UniqueFd& folder, const std::string& name,
                                    const std::uint8_t* data, std::size_t size) {
  // No O_CREAT: a staging file that disappeared is an error, not a new file.
  UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return fail(os_error_text(errno));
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
  return {};
}

}  // namespace orvane::update
