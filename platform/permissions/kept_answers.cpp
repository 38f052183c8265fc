/*
 * Parses, prints, loads and saves the kept answers, and runs the thread that saves them. Loading
 * reads a bounded amount and drops lines that do not hold up; saving stages a temporary file and
 * renames it over the old one. The writer keeps a single waiting slot under a mutex: callers fill
 * it, the thread empties it and writes with the mutex released, and the destructor waits for both
 * to be finished.
 */
#include "platform/permissions/kept_answers.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/unique_fd.h"
#include "platform/url/url.h"

namespace orvane::platform {

namespace {

// The trailing space is part of the prefix, so removing it leaves the origin alone.
constexpr std::string_view kAllow = "allow ";
constexpr std::string_view kDeny = "deny ";

// Reads errno, so it has to run before any other call that could change it.
std::string errno_text(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    // A signal may interrupt a write before any byte is taken. A short write also goes round
    // again, with the rest of the text.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

}  // namespace

std::map<std::string, Answer> parse_kept_answers(std::string_view text) {
  std::map<std::string, Answer> answers;
  while (!text.empty() && answers.size() < kMaxKeptOrigins) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline gives npos, and npos + 1 would wrap to 0: nothing would be
    // removed and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    Answer answer;
    if (line.starts_with(kAllow)) {
      answer = Answer::Allow;
      line.remove_prefix(kAllow.size());
    } else if (line.starts_with(kDeny)) {
      answer = Answer::Deny;
      line.remove_prefix(kDeny.size());
    } else {
      continue;
    }
    // Only an origin written the way a prompt names it comes back: a path,
    // another scheme or a spelling the parser would change is not one.
    auto parsed = url::parse(line);
    if (!parsed) continue;
    auto origin = prompt_origin(*parsed);
    if (!origin || *origin != line) continue;
    // A later line for the same origin replaces the earlier one and does not count again towards
    // the limit.
    answers[*origin] = answer;
  }
  return answers;
}

std::string kept_answers_text(const std::map<std::string, Answer>& answers) {
  std::string text;
  for (const auto& [origin, answer] : answers) {
    text += answer == Answer::Allow ? kAllow : kDeny;
    text += origin;
    text += '\n';
  }
  return text;
}

Result<std::map<std::string, Answer>> read_kept_answers(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last component. O_NONBLOCK keeps the open from
  // hanging on a FIFO without a writer, which the regular-file test then turns away.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::map<std::string, Answer>{};
    return fail(errno_text("cannot open", path));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail("not a regular file: " + path);
  std::string text(kMaxKeptFileBytes, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_text("cannot read", path));
    if (n == 0) break;
    used += std::size_t(n);
  }
  text.resize(used);
  return parse_kept_answers(text);
}

Result<void> write_kept_answers(const std::string& path,
                                const std::map<std::string, Answer>& answers) {
  // Staged beside the target, because a rename cannot cross file systems.
  std::string staged = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(staged.data(), O_CLOEXEC));
  if (!fd.valid()) return fail(errno_text("cannot create", staged));
  const std::string text = kept_answers_text(answers);
  // The contents are synced before the rename, or a crash could leave the final name on a file
  // whose data never reached the disk.
  bool written =
      ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
  if (!written || ::rename(staged.c_str(), path.c_str()) != 0) {
    // Composed before the unlink, which may overwrite errno.
    std::string why = errno_text("cannot write", path);
    ::unlink(staged.c_str());
    return fail(why);
  }
  return {};
}

KeptAnswersWriter::KeptAnswersWriter(std::function<void(const Answers&)> write,
                                     std::chrono::milliseconds exit_wait)
    : m_exit_wait(exit_wait),
      m_state(std::make_shared<State>(std::move(write))),
      m_thread([state = m_state] { run(*state); }) {}

KeptAnswersWriter::~KeptAnswersWriter() {
  bool settled = false;
  {
    std::unique_lock lock(m_state->mutex);
    m_state->stop = true;
    m_state->wake.notify_one();
    // Both conditions are needed: the thread empties the slot before it starts writing, so an
    // empty slot alone would look finished in the middle of a write.
    settled = m_state->settled.wait_for(lock, m_exit_wait,
                                        [&] { return !m_state->next && !m_state->writing; });
  }
  if (settled)
    m_thread.join();
  else
    m_thread.detach();
}

void KeptAnswersWriter::write(Answers answers) {
  {
    std::lock_guard lock(m_state->mutex);
    // Replaces whatever still waits: if B and then C arrive while A is being written, only C
    // follows A.
    m_state->next = std::move(answers);
  }
  m_state->wake.notify_one();
}

void KeptAnswersWriter::run(State& state) {
  (void)::pthread_setname_np(::pthread_self(), "kept-answers");
  std::unique_lock lock(state.mutex);
  for (;;) {
    state.wake.wait(lock, [&] { return state.stop || state.next; });
    // What waits is written even when stopping.
    if (!state.next) return;
    Answers answers = std::move(*state.next);
    state.next.reset();
    state.writing = true;
    // Released for the write, so that a slow disk blocks neither a caller handing over answers nor
    // the destructor's timed wait. The writing flag marks the gap.
    lock.unlock();
    state.write(answers);
    lock.lock();
    state.writing = false;
    state.settled.notify_all();
  }
}

}  // namespace orvane::platform
