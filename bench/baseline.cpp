// The yardstick: a bare GTK window with one web view and one reply-capable
// message handler in the page's world. It echoes what it is sent; a message
// whose arguments carry a "data" string (an upload piece) has that string
// read natively and dropped, and is answered with its length. Nothing else.
//
// `with=engine-alone` makes it the engine alone: the page posts the very
// string the relay would post for the call (and an upload piece beside it,
// in an array, as the relay sends it), and the handler answers with that
// string, or the piece's length, without reading any of it. What the
// shell's path costs on top of the engine is the difference.
//
// `with=page-path` puts the shell's host API and relay in front of a
// handler that does next to nothing: each request is answered with the
// smallest answer the host API takes (its id, ok, false), read from the
// head alone; waits are held and never answered, batches answered item by
// item. What is left of a call above the engine alone is then the page's
// side of our path: the two worlds, their DOM events, JSON and promises.
//
// For measuring what each part of the shell costs, two options add to it,
// one thing at a time: `engine=` applies engine settings (named below) and
// `with=` adds one of the shell's own parts, each as the platform sets it up.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "bench/bench_page.h"
#include "platform/gtk/engine_settings.h"
#include "platform/gtk/local_scheme.h"
#include "platform/channel/host_api_names.h"
#include "platform/channel/relay_names.h"
#include "platform/channel/wire.h"

extern const std::string_view host_api_js;
extern const std::string_view relay_js;
extern const std::string_view desktop_bridge_js;

namespace {

using namespace orvane::bench;

// The panel page as the benchmarks loaded it before it had a script: the
// engine then never starts its script engine for the page's world.
constexpr char kScriptlessPanelHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>panel</title></head>"
    "<body><p>panel</p></body></html>";
using orvane::platform::EngineSettings;

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCValue* args =
      jsc_value_is_object(message) ? jsc_value_object_get_property(message, "args") : nullptr;
  JSCValue* data =
      args && jsc_value_is_object(args) ? jsc_value_object_get_property(args, "data") : nullptr;
  if (data && jsc_value_is_string(data)) {
    char* text = jsc_value_to_string(data);
    JSCValue* length = jsc_value_new_number(jsc_value_get_context(message),
                                            double(std::char_traits<char>::length(text)));
    g_free(text);
    webkit_script_message_reply_return_value(reply, length);
    g_object_unref(length);
  } else {
    webkit_script_message_reply_return_value(reply, message);
  }
  if (data) g_object_unref(data);
  if (args) g_object_unref(args);
  return TRUE;
}

gboolean on_engine_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer) {
  if (!jsc_value_is_array(message)) {
    webkit_script_message_reply_return_value(reply, message);
    return TRUE;
  }
  // The piece is converted as the shell must convert it, once, to UTF-8.
  JSCValue* piece = jsc_value_object_get_property_at_index(message, 1);
  GBytes* bytes = jsc_value_to_string_as_bytes(piece);
  JSCValue* length =
      jsc_value_new_number(jsc_value_get_context(message), double(g_bytes_get_size(bytes)));
  g_bytes_unref(bytes);
  g_object_unref(piece);
  webkit_script_message_reply_return_value(reply, length);
  g_object_unref(length);
  return TRUE;
}

// The call's id: the third NUL-separated field of a head.
std::string_view head_id(std::string_view head) {
  auto first = head.find('\0');
  auto second = first == head.npos ? head.npos : head.find('\0', first + 1);
  if (second == head.npos) return {};
  auto third = head.find('\0', second + 1);
  return head.substr(second + 1, third == head.npos ? head.npos : third - second - 1);
}

std::string least_answer(std::string_view head) {
  return "{\"id\":" + std::string(head_id(head)) + ",\"ok\":true,\"value\":false}";
}

gboolean on_page_path_message(WebKitUserContentManager*, JSCValue* message,
                              WebKitScriptMessageReply* reply, gpointer) {
  namespace wire = orvane::platform::wire;
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view text(data, size);
  std::string answer;
  if (auto notice = wire::read_notice(text)) {
    if (notice->kind == wire::Notice::Kind::Wait) {
      // Held for the page's lifetime, as native code holds a wait with no
      // events: never answered.
      webkit_script_message_reply_ref(reply);
      g_bytes_unref(bytes);
      return TRUE;
    }
  } else if (wire::is_batch(text)) {
    if (auto heads = wire::read_batch(text)) {
      for (std::size_t i = 0; i < heads->size(); ++i) {
        if (i) answer += wire::kBatchSeparator;
        answer += least_answer((*heads)[i]);
      }
    }
  } else if (!text.starts_with('\0')) {
    answer = least_answer(text);
  }
  g_bytes_unref(bytes);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

// The engine alone's transport: the relay's string for the call, built as
// the relay builds it (a token, the document's address, the call's number,
// the name and the arguments as the host API writes an empty object and an
// upload piece), posted from the page's world.
constexpr char kEngineTransport[] = R"js((window.__engineCall ??= (() => {
  const token = "0123456789abcdef0123456789abcdef";
  const channel = window.webkit.messageHandlers.echo;
  let next = 0;
  return (cmd, args) => {
    const piece = args && typeof args.data === "string";
    const head = token + "\u0000" + document.URL + "\u0000" + (++next) + "\u0000\"" + cmd +
        (piece ? '"\u0000J{"data":"\\u0000lifted:0"}' : '"\u0000J{}');
    return channel.postMessage(piece ? [head, args.data] : head);
  };
})())(cmd, args))js";

std::string start_page() {
  for (const auto& asset : orvane::assets::all())
    if (asset.path == "/index.html") return std::string(asset.content);
  return "<!doctype html><html><body></body></html>";
}

std::vector<std::string> names(const std::string& list) {
  std::vector<std::string> out;
  std::string::size_type begin = 0;
  while (begin <= list.size() && !list.empty()) {
    auto end = list.find('+', begin);
    if (end == std::string::npos) end = list.size();
    out.push_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

[[noreturn]] void unknown(const char* what, const std::string& name) {
  std::fprintf(stderr, "bench-baseline: unknown %s `%s`\n", what, name.c_str());
  std::exit(2);
}

// "default" is the engine as it comes, on its default context; "context" a
// context of our own with no setting changed; "chosen" the platform's set;
// the others one setting each.
struct Engine {
  bool own_context = false;
  EngineSettings settings;
};

Engine engine_from(const std::string& list) {
  Engine engine;
  for (const auto& name : names(list)) {
    if (name == "default") continue;
    engine.own_context = true;
    auto& s = engine.settings;
    if (name == "context") {
    } else if (name == "chosen") {
      s = orvane::platform::window_engine_settings();
    } else if (name == "cache-viewer") {
      s.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
    } else if (name == "cache-browser") {
      s.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    } else if (name == "no-page-cache") {
      s.page_cache = false;
    } else if (name == "accel-never") {
      s.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    } else if (name == "accel-on-demand") {
      s.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    } else if (name == "accel-always") {
      s.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    } else if (name == "pressure") {
      // The conservative release policy past 100 MiB, the strict one past
      // 200 MiB; checked every 5 s.
      s.web_process_pressure = orvane::platform::MemoryPressure{400, 0.25, 0.5, 5};
    } else if (name == "pressure-strict") {
      // Past the strict threshold (40 MiB) from the start: the strict
      // policy at every check, every 2 s.
      s.web_process_pressure = orvane::platform::MemoryPressure{100, 0.2, 0.4, 2};
    } else {
      unknown("engine setting", name);
    }
  }
  return engine;
}

struct Parts {
  bool host_api = false;  // the host API script in the page's world
  bool relay = false;     // the relay script and its handler in a world of their own
  bool bridge = false;    // the desktop bridge script
  bool scheme = false;    // the local scheme registered on the context
  bool plain_window = false;  // a default-sized window, not maximized
  bool scriptless_page = false;  // the panel page without its own script
  bool engine_alone = false;     // the relay's own message, answered as it is
  bool page_path = false;        // host API and relay in front of the least answer
};

Parts parts_from(const std::string& list) {
  Parts parts;
  for (const auto& name : names(list)) {
    if (name == "host-api") parts.host_api = true;
    else if (name == "relay") parts.relay = true;
    else if (name == "bridge") parts.bridge = true;
    else if (name == "scheme") parts.scheme = true;
    else if (name == "plain-window") parts.plain_window = true;
    else if (name == "scriptless-page") parts.scriptless_page = true;
    else if (name == "engine-alone")
      parts.engine_alone = true;
    else if (name == "page-path")
      parts.page_path = parts.host_api = parts.relay = true;
    else unknown("part", name);
  }
  return parts;
}

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  const Engine engine = engine_from(options.engine);
  Parts parts = parts_from(options.with);
  // Navigations go between pages of the local scheme.
  if (options.workload == Workload::SoakNavigate) parts.scheme = true;
  gtk_init(nullptr, nullptr);

  WebKitWebContext* context = engine.own_context
                                  ? orvane::platform::new_web_context(engine.settings)
                                  : webkit_web_context_get_default();
  if (parts.scheme) {
    const auto embedded = orvane::assets::all();
    const std::vector<orvane::platform::Asset> assets(embedded.begin(), embedded.end());
    orvane::platform::register_local_scheme(context, assets);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (parts.host_api) add_script(content, host_api_js, nullptr);
  if (parts.relay) {
    using orvane::platform::relay_names::kChannel;
    using orvane::platform::relay_names::kWorld;
    add_script(content, relay_js, kWorld);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel,
                                                                           kWorld);
    if (parts.page_path) {
      const std::string signal = std::string("script-message-with-reply-received::") + kChannel;
      g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_path_message), nullptr);
    }
  }
  if (parts.bridge) add_script(content, desktop_bridge_js, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo",
                   parts.engine_alone ? G_CALLBACK(on_engine_message) : G_CALLBACK(on_message),
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "web-context", context, nullptr));
  g_object_unref(content);
  orvane::platform::apply_view_settings(view, engine.settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!parts.plain_window) {
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_maximize(GTK_WINDOW(window));
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);

  const std::string transport =
      parts.engine_alone ? kEngineTransport
      : parts.page_path  ? std::string("window.") + orvane::platform::kHostGlobal +
                              ".invoke(cmd, args)"
                         : "window.webkit.messageHandlers.echo.postMessage({ cmd, args })";
  on_first_load(view, options.page == Page::Https ? options.address : "",
                [view, &options, transport] {
                  report_loaded();
                  auto finish = [](std::string result) {
                    report_result(result);
                    gtk_main_quit();
                  };
                  run_chosen_workload(
                      view, options, transport, "Promise.resolve()",
                      [view](const std::string& address) {
                        webkit_web_view_load_html(view, kPanelHtml, address.c_str());
                      },
                      finish);
                });
  if (options.workload == Workload::None) quit_on_stdin_eof([] { gtk_main_quit(); });

  // The start page first, in every mode: the shell's window opens on it,
  // and on the https page the shell replaces that load with the panel's
  // document at once. Doing the same keeps start-up figures to what the
  // two programs do differently.
  if (parts.scheme)
    webkit_web_view_load_uri(view, "app://localhost/");
  else
    webkit_web_view_load_html(view, start_page().c_str(), nullptr);
  if (options.page == Page::Https && parts.scriptless_page)
    webkit_web_view_load_html(view, kScriptlessPanelHtml, options.address);
  else if (options.page == Page::Https)
    webkit_web_view_load_html(view, kPanelHtml, options.address);
  gtk_main();
  return 0;
}
