#include "update/installer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/process.h"
#include "update/installer_name.h"

extern char** environ;

namespace orvane::update {

namespace {

using platform::os_error_text;

// The descriptor the child finds the installer at. Everything above it is
// closed in the child: the engine opens descriptors without close-on-exec
// (its sockets among them), and an installer that outlives the shell must
// not hold them.
constexpr int kInstallerFd = 3;

// Runs the open file `file` with `argv` (argv[0] the staged path, which is
// what a native program sees as its own name). The kernel reaches the file
// through /proc/self/fd/<n>, so the descriptor is kept open in the child:
// an interpreter (a script's "#!" line, or a launcher the system registered
// for Windows programs) is given "/proc/self/fd/<n>" as the file to read,
// and finds it open there. The child keeps that one read-only descriptor.
Result<pid_t> spawn_from_descriptor(int file, const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error_text(rc));
  struct Destroy {
    posix_spawn_file_actions_t* actions;
    ~Destroy() { posix_spawn_file_actions_destroy(actions); }
  } destroy{&actions};
  // dup2 clears close-on-exec in the child only, onto itself too. First, as
  // a shell started without standard output or error may hold the file on
  // one of their numbers, which /dev/null then takes over.
  int rc = posix_spawn_file_actions_adddup2(&actions, file, kInstallerFd);
  if (rc == 0)
    rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0)
    rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, kInstallerFd + 1);
  if (rc != 0) return fail(os_error_text(rc));

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string target = "/proc/self/fd/" + std::to_string(kInstallerFd);
  pid_t pid = -1;
  // posix_spawn (no PATH search, no shell fallback) reports a failed exec
  // as its return value, which is what the page must be told.
  rc = posix_spawn(&pid, target.c_str(), &actions, nullptr, args.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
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
  const InstallerKind kind = installer_kind(path).value_or(InstallerKind::Deb);
  Result<pid_t> pid = fail("");
  if (kind == InstallerKind::Deb) {
    // The desktop's opener takes a path; it is given the one just checked.
    using platform::Stream;
    pid = platform::spawn(installer_command(path),
                          platform::StdStreams{Stream::Inherit, Stream::Null, Stream::Null});
  } else {
    if (kind == InstallerKind::AppImage) {
      // A failure here shows up as the start's own error, which is the one
      // the page is told.
      (void)::fchmod(file, 0755);
    }
    pid = spawn_from_descriptor(file, installer_command(path));
  }
  if (!pid) return pid.failure();
  platform::reap_in_background(*pid);
  return {};
}

}  // namespace orvane::update
