#include "update/installer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/process.h"
#include "update/installer_name.h"
#include "update/staging.h"

extern char** environ;

namespace orvane::update {

namespace {

using platform::os_error_text;

// The lowest descriptor closed in the child: the engine opens descriptors
// without close-on-exec (its sockets among them), and an installer that
// outlives the shell must not hold them. It keeps its standard streams.
constexpr int kFirstClosedFd = 3;

// Runs the staged file by its path with `argv` (argv[0] that same path), so
// that it sees the name it was staged under, as a script's $0 too, and can
// read, copy or run itself again by it.
Result<pid_t> spawn_staged(const std::string& path, const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error_text(rc));
  struct Destroy {
    posix_spawn_file_actions_t* actions;
    ~Destroy() { posix_spawn_file_actions_destroy(actions); }
  } destroy{&actions};
  int rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0)
    rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, kFirstClosedFd);
  if (rc != 0) return fail(os_error_text(rc));

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn (no PATH search, no shell fallback) reports a failed exec
  // as its return value, which is what the page must be told.
  rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
}

// The file at `path` is still the open `file`, in a staging folder that is
// still private: checked just before it is started by that path. Only the
// user's own programs could swap it after this, and they could run anything
// they like anyway.
Result<void> still_staged(const std::string& path, int file) {
  struct stat opened;
  if (::fstat(file, &opened) != 0) return fail(os_error_text(errno));
  auto staged = open_staged_file(path, FileIdentity{opened.st_dev, opened.st_ino});
  if (!staged) return staged.failure();
  return {};
}

}  // namespace

std::vector<std::string> installer_command(const std::string& path) {
  switch (installer_kind(path).value_or(InstallerKind::Deb)) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
      return {path, "/S", "/UPDATE", "/R"};
    case InstallerKind::AppImage:
      return {path};
    case InstallerKind::Deb:
      break;
  }
  return {"xdg-open", path};
}

Result<void> start_installer(const std::string& path, int file) {
  ORVANE_TRY(still_staged(path, file));
  const InstallerKind kind = installer_kind(path).value_or(InstallerKind::Deb);
  Result<pid_t> pid = fail("");
  if (kind == InstallerKind::Deb) {
    // The desktop's opener takes a path; it is given the one just checked.
    using platform::Stream;
    pid = platform::spawn(installer_command(path),
                          platform::StdStreams{Stream::Inherit, Stream::Null, Stream::Null});
  } else {
    if (kind == InstallerKind::AppImage) {
      // Through the checked descriptor. A failure here shows up as the
      // start's own error, which is the one the page is told.
      (void)::fchmod(file, 0755);
    }
    pid = spawn_staged(path, installer_command(path));
  }
  if (!pid) return pid.failure();
  platform::reap_in_background(*pid);
  return {};
}

}  // namespace orvane::update
