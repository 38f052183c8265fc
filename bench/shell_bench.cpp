// The real shell, assembled as the program assembles it (build context,
// command table, setup hook, event loop), with two additions the program
// does not have: a line on standard output when the first page has loaded,
// and the benchmark workloads run in that page.
#include <cstdio>
#include <string>

#include "bench/bench_page.h"
#include "config/identity.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "shell/shell_context.h"

int main(int argc, char** argv) {
  using namespace orvane;
  using namespace orvane::bench;
  const Options options = parse_options(argc, argv);
  if (!options.engine.empty() || !options.with.empty()) {
    std::fprintf(stderr, "bench-shell: engine= and with= are the baseline's\n");
    return 2;
  }

  platform::AppBuilder builder;
  builder.command_handler(shell::command_handler());
  // An empty panel address opens the start page on the local scheme, as a
  // build without a web address does.
  auto real_setup = shell::make_setup_hook({"", config::kWindowTitle});
  platform::App* running = nullptr;
  builder.setup([&](platform::App& app) -> Result<void> {
    running = &app;
    if (auto done = real_setup(app); !done) return done;
    platform::Window* window = app.window(config::kMainWindowLabel);
    if (!window) return fail("no main window");
    WebKitWebView* view = window->web_view();
    on_first_load(view, options.page == Page::Https ? options.address : "", [view, &options, &app] {
      report_loaded();
      const std::string transport = "window.__ORVANE_HOST__.invoke(cmd, args)";
      run_chosen_workload(
          view, options, transport, "window.__ORVANE_HOST__.listen(event, handler)",
          [&app](const std::string& address) {
            app.window(config::kMainWindowLabel)->load_html(kPanelHtml, address);
          },
          [&app](std::string result) {
            report_result(result);
            app.request_exit(0);
          });
    });
    // No network here: the panel's document is given with its address as
    // the base URI, in place of the start page before that has loaded.
    if (options.page == Page::Https) window->load_html(kPanelHtml, options.address);
    return {};
  });
  if (options.workload == Workload::None) {
    bench::quit_on_stdin_eof([&] {
      if (running) running->request_exit(0);
    });
  }

  auto context = shell::create_build_context();
  if (!context) platform::fatal("bench: build context", context.error());
  auto app = builder.build(std::move(context).value());
  if (!app) platform::fatal("bench: application", app.error());
  return app.value()->run();
}
