#pragma once
// What the two benchmark programs share: the command line, the pages they
// load, the signal that the first page has loaded, and running a workload
// script in the page's own world.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "config/build_settings.h"
#include "tests/support/joined_text.h"

namespace orvane::bench {

// The panel's address on the build's panel host, given to the loaded HTML as
// its base URI: on another host the shell would refuse the page's commands.
inline constexpr auto kPanelAddressText =
    testing::join_texts("https://", config::kPanelHost, "/app/qaltis?standalone=1");
inline constexpr const char* kPanelAddress = kPanelAddressText.text;
// An origin the shell admits to no command.
inline constexpr char kRefusedAddress[] = "https://other.test/";

enum class Page { Local, Https };
// Soak workloads run in rounds, the driver sampling memory between them.
// Burst: `calls` awaited calls in one go, for the web process's swing.
// Oversize: one request five times the size limit. Steps: the page's and the
// relay's parts of a call, each timed alone.
enum class Workload {
  None,
  Invoke,
  Upload,
  Burst,
  Oversize,
  Steps,
  SoakInvoke,
  SoakReload,
  SoakNavigate
};

struct Options {
  Page page = Page::Local;
  Workload workload = Workload::None;
  long calls = 10000;             // invoke: calls in each of the two runs
  long piece = 1 << 20;           // upload: installer bytes per chunk
  long long total = 256ll << 20;  // upload: installer size
  // Baseline only: engine settings to apply and shell parts to add, as
  // names joined by "+" (see baseline.cpp); empty for none.
  std::string engine;
  std::string with;
  long reloads = 100;  // soak-reload, soak-navigate: loads of the panel page in all
  // Where the https page is given: the panel's address, or for
  // oversize-refused an origin the shell refuses.
  const char* address = kPanelAddress;
};

// bench-<program> startup-local|startup-https|invoke|upload|burst|oversize|
// oversize-refused|steps|soak-invoke|soak-reload|soak-navigate [key=value...]
// with keys calls, piece, total, reloads, engine and with.
// Exits with a usage line on anything else.
Options parse_options(int argc, char** argv);

// The document loaded at kPanelAddress. Like any panel it runs a script of
// its own, so the bare engine starts its script engine as the shell does.
extern const char kPanelHtml[];

// Calls `done` once, when the first load that ends at `expected_uri` (any
// URI when empty) has finished.
void on_first_load(WebKitWebView* view, std::string expected_uri, std::function<void()> done);

// Runs the workload in the page's world; `transport` is the body of
// `call(cmd, args)` and `listen` of `listen(event, handler)`, both as JS
// expressions. `done` receives the workload's JSON text.
void run_workload(WebKitWebView* view, const Options& options, const std::string& transport,
                  const std::string& listen, std::function<void(std::string)> done);

// Runs a soak in rounds of 10,000 sequential calls (soak-invoke, `calls`
// in all) or of 10 loads (`reloads` in all, each waited for): of the panel
// page at its own address again, through `load` (soak-reload), or of two of
// the start page's addresses on the local scheme in turn, so that every load
// leaves a document behind in the history (soak-navigate; the program must
// serve the local scheme). Before the first round and after
// each one it prints "ROUND n" and waits for a line on standard input, so
// that the driver samples memory while nothing runs. `done` follows the
// last round.
void run_soak(WebKitWebView* view, const Options& options, const std::string& transport,
              std::function<void(const std::string& address)> load, std::function<void()> done);

// Runs the workload `options` names: a soak through run_soak, with `load`,
// and any other through run_workload, with `listen`; `finish` receives the
// result ("{}" after a soak). Workload::None runs nothing.
void run_chosen_workload(WebKitWebView* view, const Options& options, const std::string& transport,
                         const std::string& listen,
                         std::function<void(const std::string& address)> load,
                         std::function<void(std::string)> finish);

// Lines the driver reads on standard output.
void report_loaded();
void report_result(const std::string& json);

// Calls `quit` when standard input reaches its end (the driver is done).
void quit_on_stdin_eof(std::function<void()> quit);

}  // namespace orvane::bench
