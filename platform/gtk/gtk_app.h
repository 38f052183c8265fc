#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/events/listeners.h"
#include "platform/gtk/profile.h"
#include "platform/permissions/prompts.h"

namespace orvane::platform {

class GtkWebWindow;
class Builtins;
class SingleInstance;
class KeptAnswers;
class DesktopNotifications;

class GtkApp final : public App {
 public:
  // `startup_id`: this start's startup-notification id, as the launcher set
  // it before the toolkit opened the display.
  GtkApp(BuildContext context, CommandHandler handler, SetupHook setup,
         std::string startup_id = {});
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
  WebKitWebContext* web_context() const { return m_profile.context.get(); }
  const Profile& profile() const { return m_profile; }
  PermissionAnswers& permission_answers() { return m_permission_answers; }
  DesktopNotifications& notifications() { return *m_notifications; }
  void window_closed(GtkWebWindow* window);

 private:
  void deliver(std::string_view event, const Json& payload);
  // Shows the main window above the others, for a later start.
  void raise(const std::string& startup_id);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

  BuildContext m_context;
  CommandHandler m_handler;
  SetupHook m_setup;
  std::string m_startup_id;
  StateRegistry m_state;
  ListenerRegistry m_listeners;
  std::unique_ptr<Builtins> m_builtins;
  Profile m_profile;
  PermissionAnswers m_permission_answers;
  std::unique_ptr<KeptAnswers> m_kept_answers;
  std::unique_ptr<DesktopNotifications> m_notifications;
  std::vector<std::unique_ptr<GtkWebWindow>> m_windows;
  std::vector<std::unique_ptr<GtkWebWindow>> m_closed;  // freed after their destroy handler
  bool m_started = false;
  std::unique_ptr<SingleInstance> m_instance;
  // Work posted from other threads holds this weakly, and runs only while
  // the application does.
  std::shared_ptr<GtkApp* const> m_self = std::make_shared<GtkApp* const>(this);
};

}  // namespace orvane::platform
