// The yardstick: a bare GTK window with one web view and one reply-capable
// message handler in the page's world. It echoes what it is sent; a message
// whose arguments carry a "data" string (an upload piece) has that string
// read natively and dropped, and is answered with its length. Nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "assets/assets.h"
#include "bench/bench_page.h"

namespace {

using namespace orvane::bench;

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

std::string start_page() {
  for (const auto& asset : orvane::assets::all())
    if (asset.path == "/index.html") return std::string(asset.content);
  return "<!doctype html><html><body></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  gtk_init(nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_message),
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);

  on_first_load(view, options.page == Page::Https ? kPanelAddress : "", [view, &options] {
    report_loaded();
    if (options.workload == Workload::None) return;
    run_workload(view, options, "window.webkit.messageHandlers.echo.postMessage({ cmd, args })",
                 "Promise.resolve()", [](std::string result) {
                   report_result(result);
                   gtk_main_quit();
                 });
  });
  if (options.workload == Workload::None) quit_on_stdin_eof([] { gtk_main_quit(); });

  if (options.page == Page::Https)
    webkit_web_view_load_html(view, kPanelHtml, kPanelAddress);
  else
    webkit_web_view_load_html(view, start_page().c_str(), nullptr);
  gtk_main();
  return 0;
}
