#include "platform/gtk/builtins.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>

#include "platform/dispatch.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"

namespace orvane::platform {

namespace {

struct Context {
  GtkApp& app;
  const BuiltinCall& call;
  const Payload& payload;
};

using Body = std::function<Result<Json>(const Args&, Context&)>;

struct Operation {
  std::string_view name;
  std::vector<Param> args;
  Body body;
};

const Param kPath{"path", ArgType::String, Presence::Required};

Json size_of(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {{"width", width}, {"height", height}};
}

// The payload's member `key` where it is, for operations whose arguments
// are not plain scalars; null when absent. Never a copy: the value is the
// page's, as large as the request allows.
const Json* member(const Payload& payload, const char* key) {
  const auto* json = std::get_if<Json>(&payload);
  if (!json || !json->is_object()) return nullptr;
  auto found = json->find(key);
  return found == json->end() ? nullptr : &*found;
}

// The same operations stand under both the window and the web-view group,
// as one window holds one web view.
const std::vector<Param> kOpenArgs{{"label", ArgType::String, Presence::Required},
                                   {"url", ArgType::String, Presence::Optional}};

Result<Json> open_window(const Args& args, Context& c) {
  WindowConfig config;
  config.label = args.string("label");
  config.title = config.label;
  if (auto address = args.optional_string("url")) {
    auto parsed = url::parse(*address);
    if (!parsed) return fail("invalid url: " + parsed.error());
    config.page = *parsed;
  }
  auto created = c.app.create_window(std::move(config));
  if (!created) return created.failure();
  return Json();
}

Result<Json> window_label(const Args&, Context& c) { return Json(c.call.window.label()); }

const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = {
      {"app:name",
       {},
       [](const Args&, Context& c) -> Result<Json> { return Json(c.app.context().info.name); }},
      {"app:version",
       {},
       [](const Args&, Context& c) -> Result<Json> { return Json(c.app.context().info.version); }},
      {"app:identifier",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         return Json(c.app.context().info.identifier);
       }},

      {"event:listen",
       {{"event", ArgType::String, Presence::Required},
        {"handler", ArgType::U64, Presence::Required}},
       [](const Args& a, Context& c) -> Result<Json> {
         c.app.listeners().add(&c.call.window, c.call.document, a.string("event"),
                               a.u64("handler"));
         return Json(a.u64("handler"));
       }},
      {"event:unlisten",
       {{"event", ArgType::String, Presence::Required},
        {"handler", ArgType::U64, Presence::Required}},
       [](const Args& a, Context& c) -> Result<Json> {
         c.app.listeners().remove(&c.call.window, c.call.document, a.string("event"),
                                  a.u64("handler"));
         return Json();
       }},
      {"event:emit",
       {{"event", ArgType::String, Presence::Required}},
       [](const Args& a, Context& c) -> Result<Json> {
         static const Json kNull;
         const Json* payload = member(c.payload, "payload");
         c.app.emit(a.string("event"), payload ? *payload : kNull);
         return Json();
       }},

      {"window:label", {}, window_label},
      {"window:title",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         const char* title = gtk_window_get_title(c.call.window.gtk_window());
         return Json(title ? title : "");
       }},
      {"window:inner_size",
       {},
       [](const Args&, Context& c) -> Result<Json> { return size_of(c.call.window.gtk_window()); }},
      {"window:is_maximized",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         return Json(bool(gtk_window_is_maximized(c.call.window.gtk_window())));
       }},
      {"window:is_visible",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         return Json(bool(gtk_widget_is_visible(GTK_WIDGET(c.call.window.gtk_window()))));
       }},
      {"window:create", kOpenArgs, open_window},
      {"window:set_title",
       {{"title", ArgType::String, Presence::Required}},
       [](const Args& a, Context& c) -> Result<Json> {
         gtk_window_set_title(c.call.window.gtk_window(), a.string("title").c_str());
         return Json();
       }},
      {"window:maximize",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         gtk_window_maximize(c.call.window.gtk_window());
         return Json();
       }},
      {"window:close",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         c.call.window.close();
         return Json();
       }},

      {"webview:label", {}, window_label},
      {"webview:url",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         const char* uri = webkit_web_view_get_uri(c.call.window.web_view());
         return Json(uri ? uri : "");
       }},
      {"webview:create", kOpenArgs, open_window},

      {"path:join",
       {},
       [](const Args&, Context& c) -> Result<Json> {
         const Json* parts = member(c.payload, "paths");
         if (!parts || !parts->is_array()) return fail("paths must be an array of strings");
         std::filesystem::path joined;
         for (const auto& p : *parts) {
           if (!p.is_string()) return fail("paths must be an array of strings");
           joined /= p.get_ref<const std::string&>();
         }
         return Json(joined.string());
       }},
      {"path:basename",
       {kPath},
       [](const Args& a, Context&) -> Result<Json> {
         return Json(std::filesystem::path(a.string("path")).filename().string());
       }},
      {"path:dirname",
       {kPath},
       [](const Args& a, Context&) -> Result<Json> {
         return Json(std::filesystem::path(a.string("path")).parent_path().string());
       }},
      {"path:extname",
       {kPath},
       [](const Args& a, Context&) -> Result<Json> {
         return Json(std::filesystem::path(a.string("path")).extension().string());
       }},
      {"path:normalize",
       {kPath},
       [](const Args& a, Context&) -> Result<Json> {
         return Json(std::filesystem::path(a.string("path")).lexically_normal().string());
       }},
      {"path:is_absolute",
       {kPath},
       [](const Args& a, Context&) -> Result<Json> {
         return Json(std::filesystem::path(a.string("path")).is_absolute());
       }},
      {"path:temp_dir",
       {},
       [](const Args&, Context&) -> Result<Json> { return Json(g_get_tmp_dir()); }},
      {"path:home_dir",
       {},
       [](const Args&, Context&) -> Result<Json> { return Json(g_get_home_dir()); }},
  };
  return table;
}

const Operation* find(std::string_view name) {
  for (const auto& op : operations())
    if (op.name == name) return &op;
  return nullptr;
}

}  // namespace

Builtins::Builtins(GtkApp& app) : m_app(app) {}

std::optional<Result<Json>> Builtins::run(std::string_view name, Payload& payload,
                                          const BuiltinCall& call) {
  const Operation* op = find(name);
  if (!op) return std::nullopt;
  auto args = decode_args(name, op->args, payload);
  if (!args) return args.failure();
  Context context{m_app, call, payload};
  return op->body(*args, context);
}

std::vector<std::string_view> Builtins::names() {
  std::vector<std::string_view> all;
  for (const auto& op : operations()) all.push_back(op.name);
  return all;
}

}  // namespace orvane::platform
