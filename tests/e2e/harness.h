#pragma once
// Drives the real shell in a real web view: the real build context, command
// table and setup hook, with pages loaded under any origin through a base URI.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.h"
#include "platform/app.h"
#include "platform/channel/json.h"
#include "tests/support/joined_text.h"
#include "tests/support/scoped_env.h"

namespace orvane::e2e {

using platform::Json;
using namespace std::chrono_literals;

// Sanitizer builds run several times slower, and more so on a busy machine:
// liveness bounds (answered within, closed within) stretch by this much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSlowBuild = 4;
#else
inline constexpr int kSlowBuild = 1;
#endif

// The hosts this build admits, as its deployment configured them: a test that
// wrote the defaults would fail on any other build of a correct shell.
inline const std::string kPanelHost = config::kPanelHost;
inline const std::string kServiceDomain = config::kServiceDomain;

// The panel's address as the build makes it by default; a page loaded under
// it is on the panel's origin.
inline constexpr auto kPanelText =
    testing::join_texts("https://", config::kPanelHost, "/app/qaltis?standalone=1");
inline constexpr const char* kPanel = kPanelText.text;

// The process-wide shell, built once: window "main" opens on the start page.
platform::App& shell();
platform::Window& main_window();
// The folder the engine keeps the shell's caches in, as the profile set it
// up at start; empty when the profile could not be kept.
std::string profile_cache_folder();
// Another window of the same application, for label checks.
platform::Window& extra_window(std::string_view label);

// Iterates the main context until `done` or the timeout; returns `done()`.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);
void spin_for(std::chrono::milliseconds duration);

// Loads `html` as the document at `base_uri` and waits until it has loaded.
void load_page(platform::Window& window, std::string_view html, std::string_view base_uri);
void load_address(platform::Window& window, std::string_view address);

struct JsOutcome {
  bool ok = false;  // false: the body threw or its promise rejected
  Json value;       // the result, or the thrown value (Error objects as text)
};
// Runs `body` as the body of an async function in the page's own world, or
// in the script world named `world`.
JsOutcome run_js(platform::Window& window, std::string_view body, const char* world = nullptr);
// run_js that must succeed; a failure fails the calling test.
Json js(platform::Window& window, std::string_view body);

// __ORVANE_HOST__.invoke(command, args) from the page.
JsOutcome invoke(platform::Window& window, std::string_view command,
                 const Json& args = Json::object());

// A minimal page with `script` inline in its head.
std::string page_with_script(std::string_view script);

// A folder of fake programs put first on PATH; each records its argument
// vector, one argument per line followed by a line "--end--", in
// <folder>/<program>.log.
class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  // `body` is extra shell text run after recording (e.g. "exit 1").
  void add(const std::string& program, const std::string& body = "");
  // Removes the fake and hides any installed program of the same name.
  void remove(const std::string& program);
  std::vector<std::vector<std::string>> calls(const std::string& program) const;
  void clear_logs();
  const std::string& folder() const { return m_folder; }

 private:
  std::string m_folder;
  std::string m_saved_path;  // as found, or a default when PATH was unset
  std::optional<testing::ScopedEnv> m_path;
};

// A suite whose tests share one folder of fakes, made before its first test
// and removed after its last.
class SuiteWithFakes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fakes = new FakePrograms(); }
  static void TearDownTestSuite() {
    delete fakes;
    fakes = nullptr;
  }
  static inline FakePrograms* fakes = nullptr;
};

// A child process run to its end (or killed at the timeout).
struct ProgramRun {
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  std::string standard_error;
};
// `env` entries "NAME=value" replace or extend the environment; a bare
// "NAME" removes it. `while_running` is called every 50 ms with the pid
// until the child ends or `timeout` passes (the child is then killed).
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       std::chrono::milliseconds timeout,
                       const std::function<void(int pid)>& while_running = {});

// With ORVANE_E2E_SHOTS set to a folder, saves the screen there as
// <name>.png, to look at what a test shows; nothing otherwise.
void screenshot(const char* name);

// Top of the build folder, where the executables are.
std::string build_dir();

}  // namespace orvane::e2e
