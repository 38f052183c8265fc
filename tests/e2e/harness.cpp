/*
 * Drives pages, scripts and child processes for the end-to-end tests, with spin_until as the
 * common way to wait: it turns the default GLib main context, where the web view's signals and
 * script results arrive. A page load or script run starts work in the engine, then spins until a
 * callback sets a flag in a struct on the waiting function's stack, so that function must not
 * return while a callback can still reach the struct. FakePrograms works through the process's
 * PATH and reads back the logs its shell scripts write. run_program hands its child a separate
 * environment and polls it without turning the main context itself.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/gtk/gobject_ptr.h"
#include "platform/url/url.h"

extern char** environ;

namespace orvane::e2e {

namespace {

// A load counts as done when the view has finished loading the address
// asked for. A load that a new one cancels also reports "finished", so the
// event alone could belong to the page before.
struct LoadWait {
  std::string expected;
  bool done = false;
};

// Sets the flag only on an exact match of address text. A load that ends on some other address, or
// with none, leaves it unset and runs into the timeout of wait_for_load.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* wait = static_cast<LoadWait*>(data);
  if (event != WEBKIT_LOAD_FINISHED || webkit_web_view_is_loading(view)) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && uri == wait->expected) wait->done = true;
}

// The handler is connected before start() runs, so a load that finishes quickly is not missed. The
// ASSERT returns from this function only: after a failed load the caller carries on, with the
// failure recorded.
void wait_for_load(platform::Window& window, std::string_view address,
                   const std::function<void()>& start) {
  LoadWait wait;
  auto parsed = url::parse(address);
  // The view's address is compared as text, so the expected one is put in its parsed form first;
  // text that does not parse is compared as given.
  wait.expected = parsed ? parsed->href() : std::string(address);
  gulong id =
      g_signal_connect(window.web_view(), "load-changed", G_CALLBACK(on_load_changed), &wait);
  start();
  bool loaded = spin_until([&] { return wait.done; });
  // The handler holds a pointer to the local `wait`, so it goes before the ASSERT, which may
  // return.
  g_signal_handler_disconnect(window.web_view(), id);
  ASSERT_TRUE(loaded) << "page did not finish loading: " << address;
}

}  // namespace

// The condition is tested before any event is handled, and once more at the deadline. The deadline
// is looked at only between rounds, so a slow callback or a slow `done` can stretch the wait
// beyond it.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Sleeps 1 ms when idle instead of blocking for an event: some conditions, such as a file
    // appearing, wake nothing in the main context.
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

void spin_for(std::chrono::milliseconds duration) {
  // The condition never holds, so the whole duration passes while events are still handled.
  spin_until([] { return false; }, duration);
}

void load_page(platform::Window& window, std::string_view html, std::string_view base_uri) {
  wait_for_load(window, base_uri, [&] { window.load_html(html, base_uri); });
}

void load_address(platform::Window& window, std::string_view address) {
  wait_for_load(window, address,
                [&] { webkit_web_view_load_uri(window.web_view(), std::string(address).c_str()); });
}

// The body is pasted as text into an async function, so it may use `return` and `await`, but must
// not end in a line comment, which would swallow the closing braces. `return 2;` gives {true, 2},
// `throw new Error('x')` gives {false, "Error: x"}, and a body without a return gives {true,
// null}. Engine errors and timeouts also come back as ok == false, with a text.
JsOutcome run_js(platform::Window& window, std::string_view body, const char* world) {
  // Errors become text so that a rejection's value reaches the test whole.
  std::string wrapped =
      "try { const value = await (async () => { " + std::string(body) +
      " })(); return JSON.stringify({ ok: true, value: value === undefined ? null : value }); }"
      " catch (e) { return JSON.stringify({ ok: false, value: e instanceof Error ? String(e) : "
      "(e === undefined ? null : e) }); }";
  struct State {
    bool done = false;
    std::string text;
    std::string error;
  } state;
  webkit_web_view_call_async_javascript_function(
      window.web_view(), wrapped.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        platform::GErrorPtr error;
        auto value = platform::adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, platform::ErrorSlot(error)));
        // On an error there is no value to convert, so this is tested first.
        if (error) {
          s->error = error->message;
        } else {
          s->text = platform::GCharPtr(jsc_value_to_string(value.get())).get();
        }
        s->done = true;
      },
      &state);
  if (!spin_until([&] { return state.done; })) {
    // The callback still points at `state`: wait it out rather than return.
    spin_until([&] { return state.done; }, 60s);
    return {false, Json("timed out")};
  }
  if (!state.error.empty()) return {false, Json("script error: " + state.error)};
  // The last argument turns exceptions off: bad text gives a discarded value, tested next.
  Json parsed = Json::parse(state.text, nullptr, false);
  if (parsed.is_discarded()) return {false, Json("unparsable result: " + state.text)};
  return {parsed["ok"].get<bool>(), parsed["value"]};
}

// The EXPECT does not stop the test, so after a failure the caller gets the error value.
Json js(platform::Window& window, std::string_view body) {
  JsOutcome outcome = run_js(window, body);
  EXPECT_TRUE(outcome.ok) << "script failed: " << outcome.value.dump() << "\n in: " << body;
  return outcome.value;
}

// Both parts are dumped as JSON, which also escapes quotes in the command, so they can stand in
// the script as literals.
JsOutcome invoke(platform::Window& window, std::string_view command, const Json& args) {
  return run_js(window, "return await window.__ORVANE_HOST__.invoke(" + Json(command).dump() +
                            ", " + args.dump() + ");");
}

std::string page_with_script(std::string_view script) {
  return "<!doctype html><html><head><script>" + std::string(script) +
         "</script></head><body></body></html>";
}

FakePrograms::FakePrograms() {
  // A writable array, because mkdtemp fills in the X's in place.
  char pattern[] = "/tmp/orvane-fakes-XXXXXX";
  m_folder = mkdtemp(pattern);
  const char* path = std::getenv("PATH");
  m_saved_path = path ? path : "/usr/bin:/bin";
  m_path.emplace("PATH", m_folder + ":" + m_saved_path);
}

FakePrograms::~FakePrograms() {
  // Ends the PATH override before the folder it names is deleted.
  m_path.reset();
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

// Adding a program again replaces its script but keeps its log. Recording comes before `body`, so
// an `exit 1` there loses nothing. Called with a and b, the script appends the lines a, b and
// --end--.
void FakePrograms::add(const std::string& program, const std::string& body) {
  std::string file = m_folder + "/" + program;
  std::ofstream out(file);
  out << "#!/bin/sh\n"
      << "log='" << m_folder << "/" << program << ".log'\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
      << "printf '%s\\n' --end-- >> \"$log\"\n"
      << body << "\n";
  // Closed before anyone can run it: Linux refuses to execute a file still open for writing.
  out.close();
  chmod(file.c_str(), 0755);
}

void FakePrograms::remove(const std::string& program) {
  namespace fs = std::filesystem;
  fs::remove(m_folder + "/" + program);
  // A program of that name installed on the machine (a real speech engine,
  // say) must not stand in for the missing one: the rest of the search path
  // is replaced by a mirror of itself without it.
  std::string mirror = m_folder + "/.system";
  std::error_code ignored;
  fs::create_directories(mirror, ignored);
  std::stringstream dirs(m_saved_path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty() || !fs::is_directory(dir, ignored)) continue;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
      fs::path link = fs::path(mirror) / entry.path().filename();
      // The first folder on the path wins, as in a normal search. symlink_status does not follow
      // the link, so a dangling one counts as present too.
      if (!fs::exists(fs::symlink_status(link, ignored)))
        fs::create_symlink(entry.path(), link, ignored);
    }
  }
  fs::remove(fs::path(mirror) / program, ignored);
  // The fakes' folder stays first, so the other fakes still win, and a later add() of this program
  // takes effect again.
  setenv("PATH", (m_folder + ":" + mirror).c_str(), 1);
}

// A missing log reads as no calls. Arguments not yet followed by --end-- are left out, so a call
// shows up only once it is whole.
std::vector<std::vector<std::string>> FakePrograms::calls(const std::string& program) const {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(m_folder + "/" + program + ".log");
  std::vector<std::string> current;
  for (std::string line; std::getline(in, line);) {
    if (line == "--end--") {
      calls.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return calls;
}

void FakePrograms::clear_logs() {
  for (const auto& entry : std::filesystem::directory_iterator(m_folder))
    if (entry.path().extension() == ".log") std::filesystem::remove(entry.path());
}

// argv must not be empty, and argv[0] must be a path, as posix_spawn does not search PATH. If the
// spawn fails, `exited` and `timed_out` both stay false.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       std::chrono::milliseconds timeout,
                       const std::function<void(int pid)>& while_running) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Split at the first '=', so a value may contain more of them: "A=b=c" sets A to "b=c".
  for (const auto& entry : env) {
    auto eq = entry.find('=');
    if (eq == std::string::npos)
      vars.erase(entry);
    else
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> flat;
  for (const auto& [k, v] : vars) flat.push_back(k + "=" + v);
  // These pointers lead into `flat`, which must not change until the spawn is done.
  std::vector<char*> envp;
  for (auto& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // A file rather than a pipe: the child can write any amount without blocking while this side
  // only polls.
  char err_path[] = "/tmp/orvane-stderr-XXXXXX";
  int err_fd = mkstemp(err_path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ProgramRun run;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    close(err_fd);
    unlink(err_path);
    run.standard_error = "spawn failed";
    return run;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Tested after waitpid, so a child that has already ended is not reported as timed out. The
    // blocking waitpid after the kill reaps the child.
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (while_running) while_running(pid);
    usleep(50 * 1000);
  }
  if (WIFEXITED(status)) {
    run.exited = true;
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  // Opened anew by path, because err_fd shares its file offset with the child and stands where the
  // child stopped writing.
  std::ifstream in(err_path);
  std::stringstream text;
  text << in.rdbuf();
  run.standard_error = text.str();
  close(err_fd);
  unlink(err_path);
  return run;
}

std::string build_dir() { return ORVANE_BUILD_DIR; }

void screenshot(const char* name) {
  const char* shots = std::getenv("ORVANE_E2E_SHOTS");
  if (!shots) return;
  spin_for(300ms);
  // The result is dropped, so a failed capture does not fail the test.
  run_program({"/usr/bin/import", "-window", "root", std::string(shots) + "/" + name + ".png"}, {},
              20s);
}

}  // namespace orvane::e2e
