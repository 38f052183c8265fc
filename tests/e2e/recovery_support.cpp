#include "tests/e2e/recovery_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/harness.h"

// Xlib's macros (None, Bool) clash with the test framework's names.
#include <gdk/gdkx.h>

extern char** environ;

namespace orvane::e2e {

namespace {

// A connection that completes proves that something is listening; the socket is closed at once and
// no request is sent.
bool accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, which makes the kernel choose a free one; getsockname() reads the
  // choice back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

PanelServer::PanelServer(int port, std::string log, std::string cert, std::string key)
    : m_port(port), m_log(std::move(log)), m_cert(std::move(cert)), m_key(std::move(key)) {
  // Creates the log or empties an old one, so counts start from zero.
  std::ofstream truncate(m_log);
}

PanelServer::~PanelServer() { stop(); }

bool PanelServer::start() {
  // Already serving: several tests want the server up, in any order.
  if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
  std::vector<std::string> argv{
      "python3", ORVANE_RECOVERY_SERVER, "--port", std::to_string(m_port), "--log", m_log};
  if (!m_cert.empty()) argv.insert(argv.end(), {"--cert", m_cert, "--key", m_key});
  // These pointers lead into the strings of argv, which must stay unchanged until the spawn; the
  // null entry ends the list.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "python3", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Stored before the wait, so that stop() still ends a child that never opened its port.
  m_pid = pid;
  // Probing the port counts as one connection in the log; the tests count
  // from what the log holds once the server is up.
  return spin_until([&] { return accepts(m_port); }, 10s);
}

void PanelServer::stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  // Makes a second call, such as the destructor's, do nothing instead of signalling a process id
  // that may have been reused.
  m_pid = -1;
}

std::vector<std::string> PanelServer::log() const {
  std::ifstream in(m_log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Matches by prefix, so "/app/qaltis" also counts "/app/qaltis?standalone=1".
int PanelServer::count(const std::string& prefix) const {
  int n = 0;
  for (const auto& line : log())
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

std::vector<int> engine_processes(const std::string& name_prefix) {
  // Parent of every process, then the descendants of this one: the engine
  // may start its processes through a helper of its own.
  std::map<int, int> parent;
  std::map<int, std::string> name;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int pid = atoi(entry->d_name);
      // Names that are not numbers, such as "self", give zero.
      if (pid <= 0) continue;
      std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A process name may itself hold spaces or parentheses, so it runs from the first "(" to the
      // last ")". In "42 (a) b) S 7" the name is "a) b", and the rest, read from two past the last
      // ")", gives state S and parent 7. A process that ended meanwhile leaves no text and is
      // skipped.
      auto open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      name[pid] = stat.substr(open + 1, close - open - 1);
      std::istringstream rest(stat.substr(close + 2));
      char state;
      int ppid = 0;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(proc);
  }
  std::vector<int> found;
  const int self = getpid();
  for (const auto& [pid, comm] : name) {
    if (comm.rfind(name_prefix, 0) != 0) continue;
    // Climbs from the parent upwards: with 30 started by 20 and 20 by this process, 10, p is 20
    // and then 10, a match. An unknown parent reads as zero and ends the climb, and the hop limit
    // bounds it.
    for (int p = parent[pid], hops = 0; p > 1 && hops < 8; p = parent[p], ++hops)
      if (p == self) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run = run_program(argv, {}, 20s);
  // Records the failure here and also returns it, so a caller can stop its test.
  EXPECT_TRUE(run.exited && run.exit_code == 0) << "xdotool failed: " << run.standard_error;
  return run.exited && run.exit_code == 0;
}

std::string xid(GtkWindow* window) {
  // The widget has a GDK window only once it is realized, so the toplevel must be realized before
  // this call.
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

}  // namespace orvane::e2e
