#pragma once
// A page's notifications as the application's own: sent to the desktop's
// notification service under the application identifier, name and icon
// (the engine's own way names a generated application instead), with a
// default action that raises the window and reaches the page's onclick.
// The service is looked up for every notification, so one that starts
// after the shell still gets the next.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

class DesktopNotifications {
 public:
  // `identifier` names the desktop entry and the icon; `name` is shown.
  DesktopNotifications(std::string identifier, std::string name);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Takes over the notifications of `view`'s pages.
  void watch(WebKitWebView* view);

  // Shown at once; past it the oldest is withdrawn.
  static constexpr std::size_t kMaxShown = 32;

 private:
  struct Shown {
    DesktopNotifications* owner = nullptr;
    std::uint64_t serial = 0;  // ours, until the service gives an id
    std::uint32_t id = 0;      // the service's; 0 while asked
    GObjectPtr<WebKitNotification> notification;
    WebKitWebView* view = nullptr;  // weak: cleared when the view goes
    bool withdrawn = false;         // closed by the page before the id came
  };

  void show(WebKitWebView* view, WebKitNotification* notification);
  void send(Shown& shown);
  void withdraw(std::uint32_t id);
  void erase(Shown* shown);
  Shown* find_by_id(std::uint32_t id);
  Shown* find_by_serial(std::uint64_t serial);
  void on_signal(const char* name, GVariant* parameters);
  void service_gone();
  // No longer on the desktop: forgotten here, and closed for its page.
  void gone_from_desktop(Shown* shown);

  static gboolean on_show(WebKitWebView*, WebKitNotification*, gpointer self);
  static void on_closed(WebKitNotification*, gpointer shown);
  static void on_bus(GObject*, GAsyncResult*, gpointer self);
  static void on_notified(GObject*, GAsyncResult*, gpointer serial);
  static void on_service_signal(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* name, GVariant* parameters,
                                gpointer self);
  static void on_service_vanished(GDBusConnection*, const gchar* name, gpointer self);

  std::string m_identifier;
  std::string m_name;
  GObjectPtr<GCancellable> m_cancellable;
  GObjectPtr<GDBusConnection> m_bus;
  bool m_bus_asked = false;
  guint m_subscription = 0;
  guint m_service_watch = 0;
  // Services that have ended so far: an id from one that has ended names
  // nothing of ours.
  std::uint64_t m_services_gone = 0;
  std::uint64_t m_next_serial = 1;
  std::vector<std::unique_ptr<Shown>> m_shown;           // oldest first
  std::vector<std::unique_ptr<WebKitWebView*>> m_views;  // weak: cleared when they go
};

}  // namespace orvane::platform
