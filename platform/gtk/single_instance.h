#pragma once
// One running copy per user session: the first start owns the application
// identifier on the session bus; a later start asks it to show its window
// and ends. Without a session bus every start runs on its own.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

class SingleInstance {
 public:
  enum class Role {
    Primary,  // this process owns the identifier
    Alone,    // no bus, no valid identifier, or the bus did not answer in time
    Handed,   // a running copy was asked to show itself; this one should end
  };
  using Decided = std::function<void(Role)>;
  // Called in the primary when a later start asks it to show itself, with
  // that start's startup-notification id (may be empty).
  using Activated = std::function<void(const std::string& startup_id)>;

  // `startup_id` is the one this start was launched with, read before the
  // toolkit took it from the environment; a running copy is handed it.
  SingleInstance(std::string identifier, std::string startup_id, Activated activated);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Decides the role on the main loop and reports it once, within a few
  // seconds whatever the bus does.
  void claim(Decided decided);

  // The object path GApplication uses for `identifier`.
  static std::string object_path(const std::string& identifier);
  // Whether a session bus is configured: an address in the environment or
  // the per-user socket. GIO would otherwise start a bus of its own.
  static bool session_bus_configured();

 private:
  void decide(Role role);
  void activate_running_copy();
  static void on_bus(GObject*, GAsyncResult*, gpointer self);
  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self);
  static void on_name_lost(GDBusConnection*, const gchar*, gpointer self);
  static void on_activate_answered(GObject*, GAsyncResult*, gpointer self);
  static gboolean on_timeout(gpointer self);
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  std::string m_identifier;
  std::string m_startup_id;
  Activated m_activated;
  Decided m_decided;
  bool m_done = false;
  bool m_acquired = false;
  GObjectPtr<GCancellable> m_cancellable;
  GObjectPtr<GDBusConnection> m_bus;
  guint m_owner = 0;
  guint m_registration = 0;
  guint m_timeout = 0;
  guint m_idle = 0;
};

}  // namespace orvane::platform
