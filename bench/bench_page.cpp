/*
 * Turns the command line into a benchmark run in a web view and talks to the driving process over
 * stdin and stdout. run_chosen_workload either runs the workload script once or starts a soak,
 * which repeats batches or page loads in rounds. Both go through asynchronous callbacks on the GTK
 * main loop, so each step starts the next from its completion. A soak's state is one shared object
 * that the pending callbacks keep alive.
 */
#include "bench/bench_page.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "platform/channel/host_events.h"

extern const std::string_view bench_workload_js;

namespace orvane::bench {

// The script stands after the paragraph, so the element it marks already exists when it runs.
const char kPanelHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>panel</title></head>"
    "<body><p>panel</p><script>document.querySelector(\"p\").dataset.ready = \"1\";</script>"
    "</body></html>";

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench-<program> startup-local|startup-https|invoke|upload|burst|oversize|"
               "oversize-refused|steps|soak-invoke|"
               "soak-reload|soak-navigate "
               "[calls=N] [piece=BYTES] [total=BYTES] [reloads=N] [engine=NAME+...] "
               "[with=PART+...]\n");
  std::exit(2);
}

// One pending wait for a finished load. It lives on the heap and belongs to the signal handler,
// which deletes it when the awaited load finishes. An empty `expected` accepts whichever load
// finishes first.
struct LoadWatch {
  std::string expected;
  std::function<void()> done;
  gulong handler = 0;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* watch = static_cast<LoadWatch*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // Loads of other addresses may finish first, such as a start page that the panel replaces; the
  // watch stays connected through them.
  if (!watch->expected.empty() && (!uri || watch->expected != uri)) return;
  // The watch is taken down before `done` runs, because `done` may start another load with a watch
  // of its own on the same view. Moving the callback out first lets it outlive the deleted watch.
  g_signal_handler_disconnect(view, watch->handler);
  auto done = std::move(watch->done);
  delete watch;
  done();
}

}  // namespace

Options parse_options(int argc, char** argv) {
  if (argc < 2) usage();
  Options options;
  // Each mode's page and workload, and the calls it makes unless told.
  static const struct {
    std::string_view name;
    Page page;
    Workload workload;
    long calls;  // 0: the default
    const char* address;
  } modes[] = {
      {"startup-local", Page::Local, Workload::None, 0, kPanelAddress},
      {"startup-https", Page::Https, Workload::None, 0, kPanelAddress},
      {"invoke", Page::Https, Workload::Invoke, 0, kPanelAddress},
      {"upload", Page::Https, Workload::Upload, 0, kPanelAddress},
      {"burst", Page::Https, Workload::Burst, 150000, kPanelAddress},
      {"steps", Page::Https, Workload::Steps, 100000, kPanelAddress},
      {"oversize", Page::Https, Workload::Oversize, 0, kPanelAddress},
      {"oversize-refused", Page::Https, Workload::Oversize, 0, kRefusedAddress},
      {"soak-invoke", Page::Https, Workload::SoakInvoke, 100000, kPanelAddress},
      {"soak-reload", Page::Https, Workload::SoakReload, 0, kPanelAddress},
      {"soak-navigate", Page::Https, Workload::SoakNavigate, 0, kPanelAddress},
  };
  const std::string_view mode = argv[1];
  bool known = false;
  for (const auto& m : modes) {
    if (m.name != mode) continue;
    known = true;
    options.page = m.page;
    options.workload = m.workload;
    // A zero in the table leaves the default that Options already holds. A later calls=N overrides
    // either.
    if (m.calls) options.calls = m.calls;
    options.address = m.address;
  }
  if (!known) usage();
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto eq = arg.find('=');
    if (eq == std::string_view::npos) usage();
    std::string key(arg.substr(0, eq));
    // These two take names rather than numbers, so they must be handled before the numeric
    // conversion. The lists are stored unparsed.
    if (key == "engine" || key == "with") {
      (key == "engine" ? options.engine : options.with) = std::string(arg.substr(eq + 1));
      continue;
    }
    // Text that does not start with a number converts to 0, so "calls=abc" ends in the usage
    // message just as "calls=0" does.
    long long value = std::atoll(argv[i] + eq + 1);
    if (value <= 0) usage();
    if (key == "calls")
      options.calls = static_cast<long>(value);
    else if (key == "piece")
      options.piece = static_cast<long>(value);
    else if (key == "total")
      options.total = value;
    else if (key == "reloads")
      options.reloads = static_cast<long>(value);
    else
      usage();
  }
  return options;
}

// Call this before starting the load it is to see. `done` runs once, on the main loop.
void on_first_load(WebKitWebView* view, std::string expected_uri, std::function<void()> done) {
  auto* watch = new LoadWatch{std::move(expected_uri), std::move(done)};
  watch->handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
}

namespace {

// Calls the workload script in the page and hands `done` its result as JSON text. `transport` and
// `listen` are JavaScript expressions, pasted into arrow functions whose parameters they can use:
// `cmd` and `args` for the first, `event` and `handler` for the second.
void run_script(WebKitWebView* view, const char* mode, const Options& options,
                const std::string& transport, const std::string& listen,
                std::function<void(std::string)> done) {
  nlohmann::json settings = {{"calls", options.calls},
                             {"piece", options.piece},
                             {"total", options.total},
                             {"events",
                              {{"request", platform::host_events::kRequest},
                               {"response", platform::host_events::kResponse}}}};
  // The text is the body of an async function, which is why it may use `await` and `return` at its
  // top level. Stringifying in the page means that a single string comes back, whatever the
  // workload's result looks like.
  std::string body = std::string(bench_workload_js) + "\nreturn JSON.stringify(await workload(" +
                     nlohmann::json(mode).dump() + ", " + settings.dump() + ", (cmd, args) => " +
                     transport + ", (event, handler) => " + listen + "));";
  auto* callback = new std::function<void(std::string)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the callback allocated below the settings, so it is freed on the error path
        // as well as on success.
        std::unique_ptr<std::function<void(std::string)>> callback(
            static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          // A script failure is reported in the same form as a result, as an object with an
          // "error" key, which next_round looks for.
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

// Announces the round and blocks until the driver sends a line. The main loop stands still
// meanwhile, so this process dispatches no events while the driver takes its sample. The flush
// matters: a piped stdout is buffered, and both sides would otherwise wait for each other. End of
// input exits with status 1.
void wait_for_driver(long round) {
  std::printf("ROUND %ld\n", round);
  std::fflush(stdout);
  char line[64];
  if (!std::fgets(line, sizeof line, stdin)) std::exit(1);
}

// What a soak carries from callback to callback. `loads` counts page loads over the whole run,
// warm-up included; `round` counts the rounds begun, up to `rounds`.
struct Soak {
  WebKitWebView* view;
  Options options;
  std::string transport;
  std::function<void(const std::string&)> load;
  long loads = 0;
  std::function<void()> done;
  long rounds = 0;
  long round = 0;
};

// Does `left` loads one after another, then calls `then`. Each load is started from the finish of
// the one before, as loading is asynchronous and a plain loop would replace loads still under way.
void reload_times(const std::shared_ptr<Soak>& soak, long left, std::function<void()> then) {
  if (left == 0) {
    then();
    return;
  }
  // Navigations go between two of the shell's own pages on the local
  // scheme: a page given as HTML is never kept in the page cache, so only
  // real loads show what the cache holds.
  const bool navigate = soak->options.workload == Workload::SoakNavigate;
  // Navigation alternates visit=0 and visit=1, so consecutive loads have different addresses.
  const std::string address =
      navigate ? "app://localhost/index.html?visit=" + std::to_string(soak->loads % 2)
               : std::string(kPanelAddress);
  ++soak->loads;
  // The watch goes in before the load begins, so that its finish cannot be missed.
  on_first_load(soak->view, address, [soak, left, then] { reload_times(soak, left - 1, then); });
  if (navigate)
    webkit_web_view_load_uri(soak->view, address.c_str());
  else
    soak->load(address);
}

// Reports first and works afterwards, so a soak of 10 rounds prints ROUND 0 to ROUND 10: one
// sample before the work and one after each round.
void next_round(const std::shared_ptr<Soak>& soak) {
  wait_for_driver(soak->round);
  if (soak->round == soak->rounds) {
    soak->done();
    return;
  }
  ++soak->round;
  auto after = [soak] { next_round(soak); };
  if (soak->options.workload != Workload::SoakInvoke) {
    reload_times(soak, 10, after);
    return;
  }
  Options batch = soak->options;
  batch.calls = 10000;
  run_script(soak->view, "batch", batch, soak->transport, "Promise.resolve()",
             [soak, after](std::string result) {
               // The result is printed before exiting, so that the driver can see why the soak
               // stopped.
               if (result.find("\"error\"") != std::string::npos) {
                 report_result(result);
                 std::exit(1);
               }
               after();
             });
}

}  // namespace

void run_workload(WebKitWebView* view, const Options& options, const std::string& transport,
                  const std::string& listen, std::function<void(std::string)> done) {
  const char* mode = options.workload == Workload::Invoke     ? "invoke"
                     : options.workload == Workload::Burst    ? "batch"
                     : options.workload == Workload::Oversize ? "oversize"
                     : options.workload == Workload::Steps    ? "steps"
                                                              : "upload";
  run_script(view, mode, options, transport, listen, std::move(done));
}

void run_soak(WebKitWebView* view, const Options& options, const std::string& transport,
              std::function<void(const std::string&)> load, std::function<void()> done) {
  auto soak = std::make_shared<Soak>();
  soak->view = view;
  soak->options = options;
  soak->transport = transport;
  soak->load = std::move(load);
  soak->done = std::move(done);
  const bool loads = options.workload != Workload::SoakInvoke;
  // A round is 10 loads or 10000 calls, and the division drops any remainder: reloads=25 gives 2
  // rounds, and calls=100000 gives 10. Fewer than one round's worth leaves only the warm-up and
  // ROUND 0.
  soak->rounds = loads ? options.reloads / 10 : options.calls / 10000;
  // A warm-up round's worth first, so that the first sample follows the
  // engine's one-time allocations.
  if (loads) {
    reload_times(soak, 10, [soak] { next_round(soak); });
    return;
  }
  Options batch = options;
  batch.calls = 10000;
  run_script(view, "batch", batch, transport, "Promise.resolve()",
             [soak](std::string) { next_round(soak); });
}

// With no workload, `finish` is not called and ending the program is left to the caller. A soak
// finishes with an empty object, since its figures are sampled by the driver between rounds.
void run_chosen_workload(WebKitWebView* view, const Options& options, const std::string& transport,
                         const std::string& listen,
                         std::function<void(const std::string& address)> load,
                         std::function<void(std::string)> finish) {
  switch (options.workload) {
    case Workload::None:
      return;
    case Workload::SoakInvoke:
    case Workload::SoakReload:
    case Workload::SoakNavigate:
      run_soak(view, options, transport, std::move(load), [finish] { finish("{}"); });
      return;
    default:
      run_workload(view, options, transport, listen, std::move(finish));
  }
}

void report_loaded() {
  std::printf("LOADED\n");
  std::fflush(stdout);
}

void report_result(const std::string& json) {
  std::printf("RESULT %s\n", json.c_str());
  std::fflush(stdout);
}

// Calls `quit` when stdin closes or fails to read; whatever arrives before that is discarded. Do
// not combine it with a soak, whose wait_for_driver needs the same input.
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
  // The watch holds its own reference, so the channel lasts until the watch is removed.
  g_io_channel_unref(channel);
}

}  // namespace orvane::bench
