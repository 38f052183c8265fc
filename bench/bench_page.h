#pragma once
// What the two benchmark programs share: the command line, the pages they
// load, the signal that the first page has loaded, and running a workload
// script in the page's own world.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace orvane::bench {

enum class Page { Local, Https };
enum class Workload { None, Invoke, Upload };

struct Options {
  Page page = Page::Local;
  Workload workload = Workload::None;
  long calls = 10000;             // invoke: calls in each of the two runs
  long piece = 1 << 20;           // upload: installer bytes per chunk
  long long total = 256ll << 20;  // upload: installer size
};

// bench-<program> startup-local|startup-https|invoke|upload [key=value...]
// with keys calls, piece and total. Exits with a usage line on anything else.
Options parse_options(int argc, char** argv);

// The panel's address, given to the loaded HTML as its base URI.
inline constexpr char kPanelAddress[] = "https://panel.orvane.example/app/qaltis?standalone=1";
// The document loaded at kPanelAddress.
extern const char kPanelHtml[];

// Calls `done` once, when the first load that ends at `expected_uri` (any
// URI when empty) has finished.
void on_first_load(WebKitWebView* view, std::string expected_uri, std::function<void()> done);

// Runs the workload in the page's world; `transport` is the body of
// `call(cmd, args)` and `listen` of `listen(event, handler)`, both as JS
// expressions. `done` receives the workload's JSON text.
void run_workload(WebKitWebView* view, const Options& options, const std::string& transport,
                  const std::string& listen, std::function<void(std::string)> done);

// Lines the driver reads on standard output.
void report_loaded();
void report_result(const std::string& json);

// Calls `quit` when standard input reaches its end (the driver is done).
void quit_on_stdin_eof(std::function<void()> quit);

}  // namespace orvane::bench
