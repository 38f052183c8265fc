#pragma once
// Where installers are staged: "<temporary folder>/orvane-update/<name>".
// The temporary folder is usually shared by every user of the machine, so
// the staging folder is made private to the user, and an existing one is
// used only when nobody else can change what is inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "update/unique_fd.h"

namespace orvane::update {

inline constexpr std::string_view kStagingFolderName = "orvane-update";

// TMPDIR when it is set and not empty, otherwise "/tmp".
std::string temporary_folder();

// The temporary folder joined with "orvane-update".
std::string staging_folder();

// `folder` and `name` with one "/" between them.
std::string join_path(std::string_view folder, std::string_view name);

// A staging file path split back into its folder and file name.
struct StagingPath {
  std::string folder;
  std::string name;
};
StagingPath split_staging_path(std::string_view path);

// Creates `folder` when missing (mode 0700; missing parents of it are
// created with the ordinary mode), then opens it as open_staging_folder does.
Result<UniqueFd> prepare_staging_folder(const std::string& folder);

// Opens an existing staging folder without following a symbolic link, and
// keeps it only when it is a directory owned by the effective user that
// neither group nor others may write; otherwise fails with
// "unsafe staging folder". Other failures give the operating system's text.
Result<UniqueFd> open_staging_folder(const std::string& folder);

// Creates `name` in the opened folder, or empties it when it exists.
Result<void> create_empty_staging_file(const UniqueFd& folder, const std::string& name);

// Appends all `size` bytes to the existing file `name` in the opened folder.
Result<void> append_to_staging_file(const UniqueFd& folder, const std::string& name,
                                    const std::uint8_t* data, std::size_t size);

}  // namespace orvane::update
