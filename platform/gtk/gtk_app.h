#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/gtk/listeners.h"

namespace orvane::platform {

class GtkWebWindow;
class Builtins;

class GtkApp final : public App {
 public:
  GtkApp(BuildContext context, CommandHandler handler, SetupHook setup);
  ~GtkApp() override;

  int run() override;
  Result<void> start() override;
  Result<Window*> create_window(WindowConfig config) override;
  Window* window(std::string_view label) const override;
  const BuildContext& context() const override { return m_context; }

  void emit(std::string_view event, const Json& payload) override;
  void request_exit(int code) override;
  StateRegistry& state() override { return m_state; }

  // For the IPC layer.
  const CommandHandler& command_handler() const { return m_handler; }
  ListenerRegistry& listeners() { return m_listeners; }
  Builtins& builtins() { return *m_builtins; }
  WebKitWebContext* web_context() const { return m_web_context; }
  void window_closed(GtkWebWindow* window);

 private:
  void deliver(std::string_view event, const Json& payload);

  BuildContext m_context;
  CommandHandler m_handler;
  SetupHook m_setup;
  StateRegistry m_state;
  ListenerRegistry m_listeners;
  std::unique_ptr<Builtins> m_builtins;
  WebKitWebContext* m_web_context = nullptr;  // shared by the process; not owned
  std::vector<std::unique_ptr<GtkWebWindow>> m_windows;
  std::vector<std::unique_ptr<GtkWebWindow>> m_closed;  // freed after their destroy handler
  bool m_started = false;
};

}  // namespace orvane::platform
