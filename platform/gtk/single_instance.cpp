#include "platform/gtk/single_instance.h"

#include <sys/stat.h>

namespace orvane::platform {

namespace {

// The freedesktop interface that launchers and GApplication speak, so that
// a desktop's own "activate" reaches the running copy too.
constexpr char kInterface[] = "org.freedesktop.Application";
constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

// Bounds for each step with the bus, so that a bus that is slow or stuck
// delays the start by this much at most before the program runs on its own.
constexpr guint kClaimTimeoutMs = 3000;
constexpr int kActivateTimeoutMs = 3000;

bool cancelled(const GError* error) {
  return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

SingleInstance::SingleInstance(std::string identifier, std::string startup_id,
                               Activated activated)
    : m_identifier(std::move(identifier)),
      m_startup_id(std::move(startup_id)),
      m_activated(std::move(activated)) {}

SingleInstance::~SingleInstance() {
  if (m_cancellable) g_cancellable_cancel(m_cancellable.get());
  if (m_timeout) g_source_remove(m_timeout);
  if (m_idle) g_source_remove(m_idle);
  if (m_owner) g_bus_unown_name(m_owner);
  if (m_registration && m_bus) g_dbus_connection_unregister_object(m_bus.get(), m_registration);
}

std::string SingleInstance::object_path(const std::string& identifier) {
  std::string path = "/";
  for (char c : identifier) {
    if (c == '.')
      path += '/';
    else if (c == '-')
      path += '_';
    else
      path += c;
  }
  return g_variant_is_object_path(path.c_str()) ? path : "/";
}

bool SingleInstance::session_bus_configured() {
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS")) return *address != '\0';
  GCharPtr socket(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  struct stat st {};
  return stat(socket.get(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void SingleInstance::claim(Decided decided) {
  m_decided = std::move(decided);
  if (!g_application_id_is_valid(m_identifier.c_str()) || !session_bus_configured()) {
    // Reported from the loop like every other outcome, so that what the
    // caller does then (quit the loop, say) never happens before it runs.
    m_idle = g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<SingleInstance*>(self)->m_idle = 0;
          static_cast<SingleInstance*>(self)->decide(Role::Alone);
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  m_cancellable = adopt(g_cancellable_new());
  m_timeout = g_timeout_add(kClaimTimeoutMs, on_timeout, this);
  g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, this);
}

void SingleInstance::decide(Role role) {
  if (m_done) return;
  m_done = true;
  if (m_timeout) {
    g_source_remove(m_timeout);
    m_timeout = 0;
  }
  if (m_decided) m_decided(role);
}

gboolean SingleInstance::on_timeout(gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  self->m_timeout = 0;
  g_warning("the session bus did not answer in time; running on its own");
  if (self->m_cancellable) g_cancellable_cancel(self->m_cancellable.get());
  self->decide(Role::Alone);
  return G_SOURCE_REMOVE;
}

void SingleInstance::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  GDBusConnection* bus = g_bus_get_finish(result, ErrorSlot(error));
  if (cancelled(error.get())) return;  // the object may be gone
  auto* self = static_cast<SingleInstance*>(data);
  if (!bus) {
    g_warning("no session bus (%s); running on its own", error ? error->message : "?");
    self->decide(Role::Alone);
    return;
  }
  self->m_bus = adopt(bus);

  // The object is there before the name, so that a start that sees the
  // name can always reach it.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  self->m_registration = g_dbus_connection_register_object(
      bus, object_path(self->m_identifier).c_str(), node->interfaces[0], &vtable, self, nullptr,
      ErrorSlot(error));
  if (!self->m_registration) {
    g_warning("cannot offer activation on the session bus (%s)", error ? error->message : "?");
  }
  self->m_owner = g_bus_own_name_on_connection(bus, self->m_identifier.c_str(),
                                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                               on_name_acquired, on_name_lost, self, nullptr);
}

void SingleInstance::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  self->m_acquired = true;
  self->decide(Role::Primary);
}

void SingleInstance::on_name_lost(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  // Losing the name once running (the bus went away) changes nothing: the
  // window stays.
  if (self->m_acquired || self->m_done) return;
  if (!bus) {
    self->decide(Role::Alone);
    return;
  }
  // Another copy owns it: ours never will, so offering activation is over.
  if (self->m_registration) {
    g_dbus_connection_unregister_object(bus, self->m_registration);
    self->m_registration = 0;
  }
  self->activate_running_copy();
}

void SingleInstance::activate_running_copy() {
  // The startup id lets the running copy's window manager see the raise as
  // the user's own request rather than a window stealing focus.
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  if (!m_startup_id.empty() && g_utf8_validate(m_startup_id.c_str(), -1, nullptr))
    g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                          g_variant_new_string(m_startup_id.c_str()));
  g_dbus_connection_call(m_bus.get(), m_identifier.c_str(), object_path(m_identifier).c_str(),
                         kInterface, "Activate", g_variant_new("(a{sv})", &platform_data),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, kActivateTimeoutMs,
                         m_cancellable.get(), on_activate_answered, this);
}

void SingleInstance::on_activate_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, ErrorSlot(error)));
  if (cancelled(error.get())) return;
  auto* self = static_cast<SingleInstance*>(data);
  if (reply) {
    self->decide(Role::Handed);
    return;
  }
  // The running copy is going away or does not answer: better a second
  // window than none.
  g_warning("the running copy did not answer (%s); running on its own",
            error ? error->message : "?");
  self->decide(Role::Alone);
}

void SingleInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  if (g_strcmp0(method, "Activate") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method %s", method);
    return;
  }
  std::string startup_id;
  GVariantPtr platform_data(g_variant_get_child_value(parameters, 0));
  if (const char* id = nullptr;
      g_variant_lookup(platform_data.get(), "desktop-startup-id", "&s", &id) && id)
    startup_id = id;
  // Raised before the answer, so that the start that asked ends only once
  // its request has been carried out.
  if (self->m_activated) self->m_activated(startup_id);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace orvane::platform
