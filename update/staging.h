#pragma once
// Where installers are staged: "<user cache folder>/<program folder>/update/
// <name>", the program folder being the one the web profile keeps its
// caches in, whose name the shell hands down. The cache folder belongs to
// the user, so no other account can create the staging folder first; it is
// still made private to the user, and an existing one is used only when
// nobody else can change what is inside it.
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace orvane::update {

// The update's folder inside the program's folder.
inline constexpr std::string_view kStagingFolderName = "update";

// Staged files older than this are left-overs of earlier runs: an installer
// that was handed one has long finished reading it.
inline constexpr std::chrono::hours kStaleStagedFileAge{24};

// "<user cache folder>/<program_folder>/update", the user cache folder
// being the one the web profile uses. Fails unless
// `program_folder` is one plain folder name: an empty one, ".", ".." or
// one with "/" (or a NUL, which ends the path early) would put staged files,
// and the removal of stale ones, in some other folder.
Result<std::string> staging_folder(std::string_view program_folder);

// `folder` and `name` with one "/" between them.
std::string join_path(std::string_view folder, std::string_view name);

// A staging file path split back into its folder and file name.
struct StagingPath {
  std::string folder;
  std::string name;
};
StagingPath split_staging_path(std::string_view path);

// Creates `folder` and every missing parent of it (each mode 0700, whatever
// the file-creation mask), then opens it as open_staging_folder does.
Result<UniqueFd> prepare_staging_folder(const std::string& folder);

// Opens an existing staging folder without following a symbolic link, and
// keeps it only when it is a directory owned by the effective user that
// neither group nor others may write, and no folder from the user cache
// folder down to the one holding it can be changed by another account
// (each such folder is warned about once); otherwise fails with "unsafe
// staging folder". Other failures give the operating system's text.
Result<UniqueFd> open_staging_folder(const std::string& folder);

// Which file a staging file is, so that install starts the very file that
// begin created.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Which folder or file an open descriptor holds.
Result<FileIdentity> identity_of(const UniqueFd& fd);

// Whether `folder` still names the checked folder `checked` is, judged as
// open_staging_folder judges it but with one lookup of the path instead of
// an open: fails as open_staging_folder would, and answers false when
// another folder that passes the checks stands there now.
Result<bool> still_staging_folder(const std::string& folder, const FileIdentity& checked);

// Which file a staging file is and when it was last changed.
struct StagingFileState {
  FileIdentity file;
  std::int64_t changed_ns = 0;
};

// Creates `name` in the opened folder, or empties it when it exists; it
// must be a regular file. Answers which file it is.
Result<StagingFileState> create_empty_staging_file(const UniqueFd& folder, const std::string& name);

// A staging file opened for reading to be handed over.
struct StagedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::int64_t changed_ns = 0;
};

// The refusal when the staging file is no longer the one begin created.
inline constexpr std::string_view kStagingFileReplaced = "staging file replaced";

// Opens the staging file at `path` for reading through its checked folder,
// without following a link, and keeps it only when it is the very file
// `expected` names. Fails as open_staging_folder does for the folder, with
// "incomplete download" when the file cannot be opened, and with "staging
// file replaced" when another file is in its place.
Result<StagedFile> open_staged_file(const std::string& path, const FileIdentity& expected);

// Removes the regular files of the staging folder last changed more than
// `max_age` ago; links, folders and newer files stay. A missing or unsafe
// folder is left alone. Answers how many files were removed.
std::size_t remove_stale_staged_files(const std::string& folder, std::chrono::seconds max_age);

// The same for the user's staging folder with kStaleStagedFileAge, on a
// thread of its own so that start-up never waits for the file system.
void remove_stale_staged_files_in_background(std::string_view program_folder);

// Appends all `size` bytes to the existing file `name` in the opened folder.
// Answers the file's change time before and after the write.
struct AppendStamps {
  std::int64_t before_ns = 0;
  std::int64_t after_ns = 0;
};
Result<AppendStamps> append_to_staging_file(const UniqueFd& folder, const std::string& name,
                                            const std::uint8_t* data, std::size_t size);

}  // namespace orvane::update
