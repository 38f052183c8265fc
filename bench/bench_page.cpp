#include "bench/bench_page.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

extern const std::string_view bench_workload_js;

namespace orvane::bench {

const char kPanelHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>panel</title></head>"
    "<body><p>panel</p></body></html>";

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench-<program> startup-local|startup-https|invoke|upload "
               "[calls=N] [piece=BYTES] [total=BYTES]\n");
  std::exit(2);
}

struct LoadWatch {
  std::string expected;
  std::function<void()> done;
  gulong handler = 0;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* watch = static_cast<LoadWatch*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!watch->expected.empty() && (!uri || watch->expected != uri)) return;
  g_signal_handler_disconnect(view, watch->handler);
  auto done = std::move(watch->done);
  delete watch;
  done();
}

}  // namespace

Options parse_options(int argc, char** argv) {
  if (argc < 2) usage();
  Options options;
  std::string_view mode = argv[1];
  if (mode == "startup-local") {
    options.page = Page::Local;
  } else if (mode == "startup-https") {
    options.page = Page::Https;
  } else if (mode == "invoke") {
    options.page = Page::Https;
    options.workload = Workload::Invoke;
  } else if (mode == "upload") {
    options.page = Page::Https;
    options.workload = Workload::Upload;
  } else {
    usage();
  }
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto eq = arg.find('=');
    if (eq == std::string_view::npos) usage();
    std::string key(arg.substr(0, eq));
    long long value = std::atoll(argv[i] + eq + 1);
    if (value <= 0) usage();
    if (key == "calls")
      options.calls = static_cast<long>(value);
    else if (key == "piece")
      options.piece = static_cast<long>(value);
    else if (key == "total")
      options.total = value;
    else
      usage();
  }
  return options;
}

void on_first_load(WebKitWebView* view, std::string expected_uri, std::function<void()> done) {
  auto* watch = new LoadWatch{std::move(expected_uri), std::move(done)};
  watch->handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
}

void run_workload(WebKitWebView* view, const Options& options, const std::string& transport,
                  const std::string& listen, std::function<void(std::string)> done) {
  nlohmann::json settings = {
      {"calls", options.calls}, {"piece", options.piece}, {"total", options.total}};
  const char* mode = options.workload == Workload::Invoke ? "invoke" : "upload";
  std::string body = std::string(bench_workload_js) + "\nreturn JSON.stringify(await workload(" +
                     nlohmann::json(mode).dump() + ", " + settings.dump() + ", (cmd, args) => " +
                     transport + ", (event, handler) => " + listen + "));";
  auto* callback = new std::function<void(std::string)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> callback(
            static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          std::string text = nlohmann::json({{"error", error->message}}).dump();
          g_error_free(error);
          (*callback)(text);
          return;
        }
        char* text = jsc_value_to_string(value);
        std::string json = text;
        g_free(text);
        g_object_unref(value);
        (*callback)(json);
      },
      callback);
}

void report_loaded() {
  std::printf("LOADED\n");
  std::fflush(stdout);
}

void report_result(const std::string& json) {
  std::printf("RESULT %s\n", json.c_str());
  std::fflush(stdout);
}

void quit_on_stdin_eof(std::function<void()> quit) {
  auto* callback = new std::function<void()>(std::move(quit));
  GIOChannel* channel = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(
      channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel*, GIOCondition, gpointer data) -> gboolean {
        char buffer[256];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) return G_SOURCE_CONTINUE;
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      callback);
  g_io_channel_unref(channel);
}

}  // namespace orvane::bench
