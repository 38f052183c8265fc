// The program as shipped (same context, command table and setup), except
// that its window shows a page on the panel's origin that starts speaking as
// soon as it loads, so that a test can close the window while speech work is
// under way.
#include "config/identity.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "shell/shell_context.h"
#include "tests/e2e/harness.h"

namespace {

// Also counts the shell's answers to a quick built-in command, on screen,
// so a screenshot shows whether the window is still served.
constexpr char kSpeakingPage[] =
    "<!doctype html><html><head><script>"
    "__ORVANE_HOST__.invoke('tts_speak', { text: 'closing soon' }).then("
    "  () => document.getElementById('speech').textContent = 'speech started');"
    "let answers = 0;"
    "(async () => { for (;;) {"
    "  await __ORVANE_HOST__.invoke('app:version');"
    "  document.getElementById('answers').textContent = ++answers;"
    "  await new Promise(r => setTimeout(r, 50));"
    "} })();"
    "</script></head><body>"
    "<p id='speech'>speech asked for</p><p>answers from the shell: <span id='answers'>0</span></p>"
    "</body></html>";

}  // namespace

int main() {
  using namespace orvane;
  platform::AppBuilder builder;
  builder.command_handler(shell::command_handler());
  auto setup = shell::make_setup_hook({"", config::kWindowTitle, ""});
  builder.setup([setup](platform::App& app) -> Result<void> {
    if (auto made = setup(app); !made) return made;
    app.window(config::kMainWindowLabel)->load_html(kSpeakingPage, e2e::kPanel);
    return {};
  });

  auto context = shell::create_build_context();
  if (!context) platform::fatal("error while running orvane desktop shell", context.error());
  auto app = builder.build(std::move(context).value());
  if (!app) platform::fatal("error while running orvane desktop shell", app.error());
  return app.value()->run();
}
