#pragma once
// The application: one command handler, one setup hook, the event loop, and
// the windows. GTK and WebKit types stay behind this header.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "platform/app_context.h"
#include "platform/channel/command.h"
#include "platform/url/url.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace orvane::platform {

// The shell's own pages are served on this scheme, host "localhost".
inline constexpr std::string_view kLocalScheme = "app";
inline constexpr std::string_view kLocalHost = "localhost";

struct AssetPath {
  std::string path;  // relative to the asset root, e.g. "index.html"
};
using Page = std::variant<url::Url, AssetPath>;

// The address a page choice loads: external URLs as they are, asset paths
// on the local scheme.
std::string page_address(const Page& page);

struct WindowConfig {
  std::string label;
  Page page = AssetPath{"index.html"};
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = -1;  // -1: no limit
  int min_height = -1;
  bool maximized = false;
  // Run at the start of every document of the top frame, after the host API
  // exists and before the page's own scripts. Frames never get them.
  std::vector<std::string> init_scripts;
  // The page shown in place of one that could not be loaded, with the
  // placeholders of platform/recovery/error_page.h; empty: the engine's own text.
  std::string error_page;
};

class App;
class Window;

// The one hook that runs when the event loop is ready; an error is fatal.
using SetupHook = std::function<Result<void>(App&)>;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual GtkWindow* gtk_window() const = 0;
  virtual WebKitWebView* web_view() const = 0;
  virtual void load(const Page& page) = 0;
  // Loads `html` as if it had been fetched from `base_uri` (tests and
  // generated pages).
  virtual void load_html(std::string_view html, std::string_view base_uri) = 0;
  virtual void close() = 0;
};

class App : public AppHandle {
 public:
  ~App() override = default;
  // Runs the event loop until the last window closes or exit is requested;
  // returns the exit code. The setup hook runs once the loop is ready; an
  // error from it is fatal.
  virtual int run() = 0;
  // Calls the setup hook now, for hosts that drive the main context
  // themselves (tests) instead of calling run().
  virtual Result<void> start() = 0;
  virtual Result<Window*> create_window(WindowConfig config) = 0;
  virtual Window* window(std::string_view label) const = 0;
  virtual const BuildContext& context() const = 0;
};

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder& command_handler(CommandHandler handler);
  AppBuilder& setup(SetupHook hook);
  // Initialises GTK and WebKit; fails (for instance without a display)
  // with the platform's report.
  Result<std::unique_ptr<App>> build(BuildContext context);

 private:
  CommandHandler m_handler;
  SetupHook m_setup;
};

}  // namespace orvane::platform
