#include "platform/notifications/notifications_gtk.h"

#include <glib/gi18n.h>

#include <algorithm>

#include "platform/gtk/single_instance.h"

namespace orvane::platform {

namespace {

// https://specifications.freedesktop.org/notification-spec/latest/
constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kDefaultAction[] = "default";
// A service that takes longer than this is not going to show it in time.
constexpr int kCallTimeoutMs = 5000;

struct Sent {
  DesktopNotifications* owner;
  std::uint64_t serial;
  std::uint64_t service;  // which service it was sent to, in the order they came
};

}  // namespace

DesktopNotifications::DesktopNotifications(std::string identifier, std::string name)
    : m_identifier(std::move(identifier)),
      m_name(std::move(name)),
      m_cancellable(adopt(g_cancellable_new())) {}

DesktopNotifications::~DesktopNotifications() {
  // Calls still out answer into the cancelled state and touch nothing.
  g_cancellable_cancel(m_cancellable.get());
  for (auto& shown : m_shown)
    if (shown->id) withdraw(shown->id);
  while (!m_shown.empty()) erase(m_shown.front().get());
  if (m_subscription) g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
  if (m_service_watch) g_bus_unwatch_name(m_service_watch);
  for (auto& view : m_views) {
    if (!*view) continue;
    g_signal_handlers_disconnect_by_data(*view, this);
    g_object_remove_weak_pointer(G_OBJECT(*view), reinterpret_cast<gpointer*>(view.get()));
  }
}

void DesktopNotifications::watch(WebKitWebView* view) {
  // Views gone since are let go of first, so the list holds only live ones.
  std::erase_if(m_views, [](const auto& watched) { return *watched == nullptr; });
  auto watched = std::make_unique<WebKitWebView*>(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(watched.get()));
  m_views.push_back(std::move(watched));
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

gboolean DesktopNotifications::on_show(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self) {
  static_cast<DesktopNotifications*>(self)->show(view, notification);
  // Never the engine's own way as well: it would show it a second time,
  // under another name.
  return TRUE;
}

void DesktopNotifications::show(WebKitWebView* view, WebKitNotification* notification) {
  if (m_shown.size() >= kMaxShown) {
    Shown* oldest = m_shown.front().get();
    if (oldest->id) withdraw(oldest->id);
    erase(oldest);
  }
  auto shown = std::make_unique<Shown>();
  shown->owner = this;
  shown->serial = m_next_serial++;
  shown->notification = retain(notification);
  shown->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&shown->view));
  g_signal_connect(notification, "closed", G_CALLBACK(on_closed), shown.get());
  Shown& added = *shown;
  m_shown.push_back(std::move(shown));

  if (m_bus) {
    send(added);
    return;
  }
  if (m_bus_asked) return;  // sent once the bus is there
  // Without a configured session bus the library would start one of its
  // own, on which no service listens.
  if (!SingleInstance::session_bus_configured()) {
    g_message("no session bus: a page's notification is not shown");
    erase(&added);
    return;
  }
  m_bus_asked = true;
  g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, this);
}

void DesktopNotifications::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  GDBusConnection* bus = g_bus_get_finish(result, ErrorSlot(error));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<DesktopNotifications*>(data);
  if (!bus) {
    g_message("no session bus: notifications are not shown: %s", error->message);
    while (!self->m_shown.empty()) self->erase(self->m_shown.front().get());
    // The next notification asks again: the bus may be there by then.
    self->m_bus_asked = false;
    return;
  }
  self->m_bus = adopt(bus);
  // By the service's well-known name: the bus hands on only what its owner
  // of the moment sends, whichever process that is.
  self->m_subscription = g_dbus_connection_signal_subscribe(
      bus, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_service_signal, self, nullptr);
  // A service that ends (a desktop shell restarting) takes its notifications
  // with it, and the next one numbers its own from the start again: an id
  // of the one before must match none of them.
  self->m_service_watch = g_bus_watch_name_on_connection(
      bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, on_service_vanished, self, nullptr);
  for (auto& shown : self->m_shown)
    if (!shown->id) self->send(*shown);
}

void DesktopNotifications::send(Shown& shown) {
  WebKitNotification* n = shown.notification.get();
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  /* Translators: the default action of a page's notification, which opens
     the window it came from. */
  g_variant_builder_add(&actions, "s", _("Open"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // What lets the desktop find the application's entry: its name, icon
  // and the user's settings for its notifications.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(m_identifier.c_str()));
  const char* title = webkit_notification_get_title(n);
  const char* body = webkit_notification_get_body(n);
  // A service may read the body as markup (links, images): the page's text
  // stays text.
  g_autofree gchar* escaped = g_markup_escape_text(body ? body : "", -1);
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", m_name.c_str(), guint32(0), m_identifier.c_str(),
                    title ? title : "", escaped, &actions, &hints, gint32(-1));
  g_dbus_connection_call(m_bus.get(), kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         m_cancellable.get(), on_notified,
                         new Sent{this, shown.serial, m_services_gone});
}

void DesktopNotifications::on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
  GErrorPtr error;
  GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, ErrorSlot(error)));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  DesktopNotifications* self = sent->owner;
  Shown* shown = self->find_by_serial(sent->serial);
  if (!reply) {
    // No service yet (or it failed): this one is lost, the next is tried
    // afresh.
    g_message("a page's notification was not shown: %s", error->message);
    if (shown) self->erase(shown);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  if (!shown) {
    self->withdraw(id);  // dropped for a newer one meanwhile
    return;
  }
  if (shown->withdrawn) {
    self->withdraw(id);
    self->erase(shown);
    return;
  }
  // The service that gave the id has gone since (its answer was on its way
  // when it went): the notification went with it.
  if (sent->service != self->m_services_gone) {
    self->gone_from_desktop(shown);
    return;
  }
  shown->id = id;
}

void DesktopNotifications::withdraw(std::uint32_t id) {
  if (!m_bus) return;
  g_dbus_connection_call(m_bus.get(), kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", guint32(id)), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, nullptr, nullptr);
}

void DesktopNotifications::on_closed(WebKitNotification*, gpointer data) {
  // The page closed it, or left: it goes from the desktop too.
  auto* shown = static_cast<Shown*>(data);
  DesktopNotifications* self = shown->owner;
  if (!shown->id && self->m_bus) {
    shown->withdrawn = true;  // its id is on the way
    return;
  }
  if (shown->id) self->withdraw(shown->id);
  self->erase(shown);
}

void DesktopNotifications::on_service_signal(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar*, const gchar* name, GVariant* parameters,
                                             gpointer self) {
  static_cast<DesktopNotifications*>(self)->on_signal(name, parameters);
}

void DesktopNotifications::on_signal(const char* name, GVariant* parameters) {
  if (g_strcmp0(name, "ActionInvoked") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    Shown* shown = find_by_id(id);
    if (!shown || g_strcmp0(action, kDefaultAction) != 0) return;
    if (shown->view) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(shown->view));
      if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
    }
    // May close it, which erases `shown`.
    webkit_notification_clicked(shown->notification.get());
    return;
  }
  if (g_strcmp0(name, "NotificationClosed") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    Shown* shown = find_by_id(id);
    if (!shown) return;
    // Dismissed or expired.
    gone_from_desktop(shown);
  }
}

void DesktopNotifications::on_service_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<DesktopNotifications*>(self)->service_gone();
}

void DesktopNotifications::service_gone() {
  ++m_services_gone;
  // Those it showed went with it; those not yet shown go to the next one.
  std::vector<Shown*> shown_by_it;
  for (auto& shown : m_shown)
    if (shown->id) shown_by_it.push_back(shown.get());
  for (Shown* shown : shown_by_it) gone_from_desktop(shown);
}

void DesktopNotifications::gone_from_desktop(Shown* shown) {
  // Erased first, so that closing it is not taken for the page's own close.
  auto notification = retain(shown->notification.get());
  erase(shown);
  // The page hears of it.
  webkit_notification_close(notification.get());
}

DesktopNotifications::Shown* DesktopNotifications::find_by_id(std::uint32_t id) {
  if (!id) return nullptr;
  for (auto& shown : m_shown)
    if (shown->id == id) return shown.get();
  return nullptr;
}

DesktopNotifications::Shown* DesktopNotifications::find_by_serial(std::uint64_t serial) {
  for (auto& shown : m_shown)
    if (shown->serial == serial) return shown.get();
  return nullptr;
}

void DesktopNotifications::erase(Shown* shown) {
  g_signal_handlers_disconnect_by_data(shown->notification.get(), shown);
  if (shown->view)
    g_object_remove_weak_pointer(G_OBJECT(shown->view), reinterpret_cast<gpointer*>(&shown->view));
  auto it =
      std::find_if(m_shown.begin(), m_shown.end(), [&](const auto& s) { return s.get() == shown; });
  if (it != m_shown.end()) m_shown.erase(it);
}

}  // namespace orvane::platform
