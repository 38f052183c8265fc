#include "platform/process/process.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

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
  // The engine and GLib open descriptors without close-on-exec; a child
  // (the desktop's handler, a speech program) must hold none of them.
  int close_all_from(int lowest) {
    return posix_spawn_file_actions_addclosefrom_np(&m_actions, lowest);
  }
  bool ok() const { return m_ok; }
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
  bool m_ok = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
  ~SpawnAttributes() {
    if (m_ok) posix_spawnattr_destroy(&m_attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // The child leads a new process group, so the group can be killed whole.
  int own_group() {
    if (int rc = posix_spawnattr_setpgroup(&m_attributes, 0); rc != 0) return rc;
    return posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP);
  }
  bool ok() const { return m_ok; }
  posix_spawnattr_t* get() { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes;
  bool m_ok = false;
};

Result<pid_t> spawn_child(const std::vector<std::string>& argv, StdStreams streams,
                          bool own_group) {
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
  if (int rc = actions.close_all_from(STDERR_FILENO + 1); rc != 0) return fail(os_error_text(rc));

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnAttributes attributes;
  if (!attributes.ok()) return fail(os_error_text(ENOMEM));
  if (own_group) {
    if (int rc = attributes.own_group(); rc != 0) return fail(os_error_text(rc));
  }

  pid_t pid = -1;
  // posix_spawnp searches PATH only for names without a "/", and reports a
  // failed exec as its return value, which is what the page must be told.
  int rc = posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
}

ExitStatus exit_status_of(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited_normally = true;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

pid_t wait_blocking(pid_t pid, int* status) {
  pid_t waited;
  do {
    waited = waitpid(pid, status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
}

}  // namespace

Result<pid_t> spawn(const std::vector<std::string>& argv, StdStreams streams) {
  return spawn_child(argv, streams, false);
}

WaitCanceller::WaitCanceller() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WaitCanceller::cancel() {
  m_cancelled.store(true);
  if (m_fd.valid()) {
    // Never read back: the descriptor stays readable for every later wait.
    const std::uint64_t one = 1;
    (void)!write(m_fd.get(), &one, sizeof one);
  }
}

bool WaitCanceller::cancelled() const { return m_cancelled.load(); }

Result<LimitedExit> run_with_limit(const std::vector<std::string>& argv, StdStreams streams,
                                   std::chrono::milliseconds limit,
                                   const WaitCanceller* canceller) {
  using Clock = std::chrono::steady_clock;
  if (canceller && canceller->cancelled()) return LimitedExit{{}, true};
  const pid_t pid = ORVANE_TRY(spawn_child(argv, streams, true));
  const auto deadline = Clock::now() + limit;
  // Readable once the child has ended; without one (kernels before 5.3)
  // the loop looks again every few milliseconds.
  UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));

  int status = 0;
  for (;;) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) return LimitedExit{exit_status_of(status), false};
    if (waited < 0 && errno != EINTR) return fail(os_error_text(errno));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || (canceller && canceller->cancelled())) break;

    pollfd watched[2];
    nfds_t count = 0;
    if (ended.get() >= 0) watched[count++] = {ended.get(), POLLIN, 0};
    if (canceller && canceller->fd() >= 0) watched[count++] = {canceller->fd(), POLLIN, 0};
    const bool woken_by_both = ended.get() >= 0 && canceller && canceller->fd() >= 0;
    const long timeout = woken_by_both || (ended.get() >= 0 && !canceller)
                             ? left.count()
                             : std::min<long>(left.count(), 5);
    (void)poll(watched, count, static_cast<int>(timeout));
  }

  // The child is not reaped yet, so its pid, and with it the group's id,
  // cannot have gone to anyone else.
  kill(-pid, SIGKILL);
  if (wait_blocking(pid, &status) < 0) return fail(os_error_text(errno));
  return LimitedExit{exit_status_of(status), true};
}

Result<GroupChild> GroupChild::start(const std::vector<std::string>& argv, StdStreams streams) {
  const pid_t pid = ORVANE_TRY(spawn_child(argv, streams, true));
  // Not reaped yet, so the descriptor is for this child and no other.
  return GroupChild(pid, static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

GroupChild::GroupChild(GroupChild&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_ended_fd(std::move(other.m_ended_fd)) {}

GroupChild& GroupChild::operator=(GroupChild&& other) noexcept {
  if (this != &other) {
    kill_group();
    m_pid = std::exchange(other.m_pid, -1);
    m_ended_fd = std::move(other.m_ended_fd);
  }
  return *this;
}

GroupChild::~GroupChild() { kill_group(); }

bool GroupChild::ended() {
  if (m_pid < 0) return true;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(m_pid, &status, WNOHANG);
  } while (waited < 0 && errno == EINTR);
  if (waited == 0) return false;
  // Reaped now, or (ECHILD) by someone who should not have.
  release();
  return true;
}

void GroupChild::kill_group() {
  if (m_pid < 0) return;
  // Only this object reaps the child, so while m_pid is set it names the
  // child and its group.
  kill(-m_pid, SIGKILL);
  int status = 0;
  (void)wait_blocking(m_pid, &status);
  release();
}

void GroupChild::end_within(std::chrono::milliseconds limit, const WaitCanceller* canceller) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (!ended()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || (canceller && canceller->cancelled())) {
      kill_group();
      return;
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (m_ended_fd.valid()) watched[count++] = {m_ended_fd.get(), POLLIN, 0};
    if (canceller && canceller->fd() >= 0) watched[count++] = {canceller->fd(), POLLIN, 0};
    // Without both descriptors, looked at again every few milliseconds.
    const bool woken_by_both = m_ended_fd.valid() && (!canceller || canceller->fd() >= 0);
    (void)poll(watched, count,
               static_cast<int>(woken_by_both ? left.count() : std::min<long>(left.count(), 5)));
  }
}

void GroupChild::release() {
  m_pid = -1;
  m_ended_fd.reset();
}

void reap_in_background(pid_t pid) {
  // GLib's child watch waits for this pid alone, from the main loop, so it
  // never steals the status of a child that someone else waits for.
  g_child_watch_add(
      pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

}  // namespace orvane::platform
