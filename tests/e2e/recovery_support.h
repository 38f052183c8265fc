#pragma once
// What the recovery tests drive besides the window: the stand-in panel
// server on 127.0.0.1, the engine's web processes, and real X input.
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace orvane::e2e {

// A port on 127.0.0.1 that nothing listens on at the moment.
int free_port();

// tests/e2e/recovery_server.py as a child process; stopped with the object.
class PanelServer {
 public:
  PanelServer(int port, std::string log, std::string cert = {}, std::string key = {});
  ~PanelServer();
  PanelServer(const PanelServer&) = delete;
  PanelServer& operator=(const PanelServer&) = delete;

  // Starts the server and waits until it accepts connections.
  bool start();
  void stop();
  // The log's lines: "<path> cache-control=<value>" or "connect".
  std::vector<std::string> log() const;
  // Lines that start with `prefix`.
  int count(const std::string& prefix) const;

 private:
  int m_port;
  std::string m_log;
  std::string m_cert;
  std::string m_key;
  int m_pid = -1;
};

// The engine's processes that this process started, by the start of their
// name; the kernel keeps 15 bytes of it ("WebKitWebProces",
// "WebKitNetworkPr").
std::vector<int> engine_processes(const std::string& name_prefix);

// xdotool with these arguments, to its end.
bool xdotool(const std::vector<std::string>& args);
// The X window id of a toplevel, as text for xdotool.
std::string xid(GtkWindow* window);

}  // namespace orvane::e2e
