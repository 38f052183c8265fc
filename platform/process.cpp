#include "platform/process.h"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orvane::platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

class FileActions {
 public:
  FileActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
  ~FileActions() {
    if (m_ok) posix_spawn_file_actions_destroy(&m_actions);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  int redirect_to_null(int fd, int flags) {
    return posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", flags, 0);
  }
  bool ok() const { return m_ok; }
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
  bool m_ok = false;
};

}  // namespace

Result<pid_t> spawn(const std::vector<std::string>& argv, StdStreams streams) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  FileActions actions;
  if (!actions.ok()) return fail(os_error_text(ENOMEM));
  const struct {
    Stream how;
    int fd;
    int flags;
  } redirections[] = {{streams.in, STDIN_FILENO, O_RDONLY},
                      {streams.out, STDOUT_FILENO, O_WRONLY},
                      {streams.err, STDERR_FILENO, O_WRONLY}};
  for (const auto& r : redirections) {
    if (r.how == Stream::Null) {
      if (int rc = actions.redirect_to_null(r.fd, r.flags); rc != 0) return fail(os_error_text(rc));
    }
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH only for names without a "/", and reports a
  // failed exec as its return value, which is what the page must be told.
  int rc = posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
}

Result<ExitStatus> run_and_wait(const std::vector<std::string>& argv, StdStreams streams) {
  auto pid = spawn(argv, streams);
  if (!pid) return fail(pid.error());
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(*pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return fail(os_error_text(errno));
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited_normally = true;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

void reap_in_background(pid_t pid) {
  // GLib's child watch waits for this pid alone, from the main loop, so it
  // never steals the status of a child that someone else waits for.
  g_child_watch_add(
      pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

}  // namespace orvane::platform
