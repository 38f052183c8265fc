/*
 * Answers the built-in operations a page calls, with bodies that need the application or the
 * calling window. A call's name is looked up in the operations table, its arguments are decoded as
 * that row declares them, and then the row's own body runs, or else the one kept here under the
 * same name. The constructor compares the two tables up front, so a row with no body is found
 * before any call is answered.
 */
#include "platform/operations/builtin_operations_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <utility>

#include "platform/channel/dispatch.h"
#include "platform/channel/host_api_names.h"
#include "platform/fatal.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/operations/builtin_operations.h"

namespace orvane::platform {

namespace {

// Holds references only and is built anew for each call, so a body must not keep it, or anything
// reached through `payload`, beyond its return.
struct Context {
  GtkApp& app;
  const BuiltinCall& call;
  const Payload& payload;
};

using Body = std::function<Result<Json>(const Args&, Context&)>;

// The bodies of the operations that need the application or the calling
// window; the operations table declares their names and arguments.
using Bodies = std::vector<std::pair<std::string_view, Body>>;

Json size_of(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {{"width", width}, {"height", height}};
}

// Serves both create operations. The label doubles as the first title, and a url that does not
// parse fails before any window is made.
Result<Json> open_window(const Args& args, Context& c) {
  WindowConfig config;
  config.label = args.string("label");
  config.title = config.label;
  if (auto address = args.optional_string("url")) {
    auto parsed = url::parse(*address);
    if (!parsed) return fail("invalid url: " + parsed.error());
    config.page = *parsed;
  }
  ORVANE_TRY(c.app.create_window(std::move(config)));
  return Json();
}

Result<Json> window_label(const Args&, Context& c) { return Json(c.call.window.label()); }

const Bodies& bodies() {
  static const Bodies table = {
      {"app:name",
       [](const Args&, Context& c) -> Result<Json> { return Json(c.app.context().info.name); }},
      {"app:version",
       [](const Args&, Context& c) -> Result<Json> { return Json(c.app.context().info.version); }},
      {"app:identifier",
       [](const Args&, Context& c) -> Result<Json> {
         return Json(c.app.context().info.identifier);
       }},

      {kEventListen,
       [](const Args& a, Context& c) -> Result<Json> {
         // The handler number is also the answer: listening with handler 7 answers 7. Unlistening
         // passes the same window, document, event and handler.
         ORVANE_TRY(c.app.listeners().add(&c.call.window, c.call.document, a.string("event"),
                                          a.u64("handler")));
         return Json(a.u64("handler"));
       }},
      {kEventUnlisten,
       [](const Args& a, Context& c) -> Result<Json> {
         c.app.listeners().remove(&c.call.window, c.call.document, a.string("event"),
                                  a.u64("handler"));
         return Json();
       }},
      {kEventEmit,
       [](const Args& a, Context& c) -> Result<Json> {
         // A named constant rather than a temporary: with both sides of the choice below being
         // const lvalues, a large payload is not copied just to choose it.
         static const Json kNull;
         const Json* payload = payload_member(c.payload, "payload");
         c.app.emit(a.string("event"), payload ? *payload : kNull);
         return Json();
       }},

      {"window:label", window_label},
      {"window:title",
       [](const Args&, Context& c) -> Result<Json> {
         // GTK gives null for a window without a title, and a string must not be built from null.
         const char* title = gtk_window_get_title(c.call.window.gtk_window());
         return Json(title ? title : "");
       }},
      {"window:inner_size",
       [](const Args&, Context& c) -> Result<Json> { return size_of(c.call.window.gtk_window()); }},
      {"window:is_maximized",
       [](const Args&, Context& c) -> Result<Json> {
         // gboolean is an int: without the cast the page would get 1 or 0 instead of true or
         // false.
         return Json(bool(gtk_window_is_maximized(c.call.window.gtk_window())));
       }},
      {"window:is_visible",
       [](const Args&, Context& c) -> Result<Json> {
         return Json(bool(gtk_widget_is_visible(GTK_WIDGET(c.call.window.gtk_window()))));
       }},
      {"window:create", open_window},
      {"window:set_title",
       [](const Args& a, Context& c) -> Result<Json> {
         gtk_window_set_title(c.call.window.gtk_window(), a.string("title").c_str());
         return Json();
       }},
      {"window:maximize",
       [](const Args&, Context& c) -> Result<Json> {
         gtk_window_maximize(c.call.window.gtk_window());
         return Json();
       }},
      {"window:close",
       [](const Args&, Context& c) -> Result<Json> {
         c.call.window.close();
         return Json();
       }},

      {"webview:label", window_label},
      {"webview:url",
       [](const Args&, Context& c) -> Result<Json> {
         // Null until the view has been given something to load; the page then reads an empty
         // string.
         const char* uri = webkit_web_view_get_uri(c.call.window.web_view());
         return Json(uri ? uri : "");
       }},
      {"webview:create", open_window},
  };
  return table;
}

// The pointer stays good after the return because the table is static and never changed.
const Body* find_body(std::string_view name) {
  for (const auto& [body_name, body] : bodies())
    if (body_name == name) return &body;
  return nullptr;
}

}  // namespace

Builtins::Builtins(GtkApp& app) : m_app(app) {
  // A row without a body would answer "not found" to a page the access rule
  // let through; better to stop before any page loads.
  if (auto checked = check(); !checked) fatal(checked.error());
}

Result<void> Builtins::check() {
  std::vector<std::string_view> supplied;
  for (const auto& [name, body] : bodies()) supplied.push_back(name);
  return check_builtin_bodies(builtin_operations(), supplied);
}

// An empty optional means the name is not ours; a failed result inside it means the operation is
// ours and went wrong.
std::optional<Result<Json>> Builtins::run(std::string_view name, Payload& payload,
                                          const BuiltinCall& call) {
  const BuiltinOperation* op = find_builtin_operation(name);
  // Must come before decoding, which moves strings out of the payload that the application's
  // commands would still need.
  if (!op) return std::nullopt;
  const Args args = ORVANE_TRY(decode_args(name, op->params, payload));
  if (op->body) return op->body(args, payload);
  const Body* body = find_body(name);
  if (!body) {
    // Formatted, not joined in place: the compiler would store the text in
    // pieces whose ends read as misspelt words to a package check.
    GCharPtr text(g_strdup_printf("operation %.*s has no implementation", int(name.size()),
                                  name.data()));
    return fail(std::string(text.get()));
  }
  // The declared strings have left `payload` by now, so a body reads those from its arguments and
  // only undeclared members from here.
  Context context{m_app, call, payload};
  return (*body)(args, context);
}

}  // namespace orvane::platform
