// Requests written straight onto the host API's DOM events, as any page
// script can, that try to make the shell spend far more than they cost or
// to crash it: each is answered, within bounds, and the shell goes on
// serving. Listening at scale, through the host API itself.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/channel/host_events.h"
#include "platform/channel/relay_names.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

constexpr char kRefused[] = "https://other.test/";

using platform::host_events::kPiece;
using platform::host_events::kRequest;
using platform::host_events::kResponse;

// raw(id, count, command, body, pieces) raises the pieces and then the
// request the way the host API does, and resolves with the answer for `id`.
const std::string kRawSender = R"(
window.raw = (id, count, command, body, pieces) => new Promise((resolve) => {
  const onAnswer = (e) => {
    const answer = JSON.parse(e.detail);
    if (answer.id !== id) return;
    document.removeEventListener(")" +
                               std::string(kResponse) + R"(", onAnswer, true);
    resolve(answer);
  };
  document.addEventListener(")" +
                               std::string(kResponse) + R"(", onAnswer, true);
  for (const piece of pieces || [])
    document.dispatchEvent(new CustomEvent(")" +
                               std::string(kPiece) + R"(", { detail: piece }));
  document.dispatchEvent(new CustomEvent(")" +
                               std::string(kRequest) + R"(", {
    detail: id + "\u0000" + count + "\u0000" + JSON.stringify(command) + "\u0000" + body }));
});
)";

void load_attacker(const char* origin) {
  load_page(main_window(), page_with_script(kRawSender), origin);
}

// A value of this process's /proc status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The web view's UI side runs in this process: its peak from now on.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The shell answers a plain call: from the panel the version, from a
// refused page the refusal.
void expect_still_serving(bool admitted) {
  JsOutcome version = invoke(main_window(), "app:version");
  if (admitted) {
    EXPECT_TRUE(version.ok) << version.value.dump();
  } else {
    EXPECT_EQ(version.value, "Command app:version not allowed by ACL");
  }
}

// One 4 MiB piece, then a request naming it 1,000 times: answered without
// ever holding a copy per placeholder, whether or not the sender is
// admitted, and the process's peak stays near the request's own size.
TEST(WireAttack, OnePieceNamedAThousandTimesCostsItsSizeOnce) {
  constexpr long kPieceBytes = 4L << 20;
  const struct {
    const char* origin;
    const char* command;
    const char* answer;
  } cases[] = {
      {kRefused, "orvane_update_chunk", "Command orvane_update_chunk not allowed by ACL"},
      {kPanel, "event:emit", "malformed host request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    load_attacker(c.origin);
    js(main_window(),
       "window.piece = 'A'.repeat(" + std::to_string(kPieceBytes) +
           ");"
           "window.body = 'J{\"event\":\"x\",\"payload\":[' +"
           " new Array(1000).fill(JSON.stringify('\\u0000lifted:0')).join(',') + ']}';"
           "return null;");
    const long before = status_kib("VmRSS");
    reset_peak();
    Json answer = js(main_window(), std::string("return await raw(41, 1, '") + c.command +
                                        "', window.body, [window.piece]);");
    const long peak = status_kib("VmHWM");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["value"], c.answer);
    // Twice the request, and room for the engine's own traffic; a copy per
    // placeholder would be 4 GiB.
    const long bound_kib = 2 * (kPieceBytes / 1024 + 16) + 32 * 1024;
    RecordProperty(std::string("peak_growth_kib_") + (c.origin == kPanel ? "admitted" : "refused"),
                   std::to_string(peak - before));
    EXPECT_LT(peak - before, bound_kib) << "peak " << peak << " KiB, before " << before << " KiB";
    expect_still_serving(c.origin == kPanel);
  }
}

// Arrays nested 100,000 deep where an operation would copy or write out the
// page's JSON: refused before the JSON reader runs.
TEST(WireAttack, DeepNestingIsRefusedAndTheShellStaysUp) {
  load_attacker(kPanel);
  const struct {
    const char* command;
    const char* key;
    int depth;  // of the arrays inside the argument object
    const char* answer;
  } cases[] = {
      {"path:join", "paths", 100000, "host request nested too deeply"},
      {"event:emit", "payload", 100000, "host request nested too deeply"},
      // At the limit (the object and 63 arrays) the request is read.
      {"path:join", "paths", 63, "paths must be an array of strings"},
      {"path:join", "paths", 64, "host request nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.depth));
    const std::string depth = std::to_string(c.depth);
    Json answer = js(main_window(), std::string("return await raw(7, '', '") + c.command +
                                        "', 'J{\"event\":\"x\",\"" + c.key + "\":' + '['.repeat(" +
                                        depth + ") + ']'.repeat(" + depth + ") + '}');");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["value"], c.answer);
  }
  expect_still_serving(true);
}

// A name that cannot be a command is not echoed back whole, and a request
// over the size limit is refused before it is read.
TEST(WireAttack, LongNamesAndOversizedRequestsGetShortAnswers) {
  load_attacker(kRefused);
  Json named = js(main_window(), "return await raw(3, '', 'n'.repeat(1 << 20), 'J{}');");
  EXPECT_EQ(named["value"], "Command " + std::string(64, 'n') + "... not found");

  Json large = js(main_window(),
                  "return await raw(4, '', 'app:version', 'J\"' + 'x'.repeat(65 << 20) + '\"');");
  EXPECT_EQ(large["value"], "host request too large");
  // A name as long as a name may be is judged as usual.
  const std::string longest(256, 'm');
  EXPECT_EQ(js(main_window(), "return await raw(5, '', '" + longest + "', 'J{}');")["value"],
            "Command " + longest + " not allowed by ACL");
  expect_still_serving(false);
}

// A request of 300 MiB, five times the limit, from an admitted page and
// from a refused one: refused in the web process before it is posted, so
// the UI process's peak does not grow with it (it grew by four times its
// size when the limit was checked on a copy). Through the host API its pad
// is a piece of its own; written onto the DOM event it is all head text.
TEST(WireAttack, ARequestOverTheLimitNeverReachesTheUIProcess) {
  const std::string kHuge = std::to_string(300 << 20);
  const struct {
    const char* origin;
    std::string request;
  } cases[] = {
      {kPanel,
       "return await __ORVANE_HOST__.invoke('app:version', { pad: window.huge })"
       ".catch((e) => ({ value: e }));"},
      {kRefused,
       "return await __ORVANE_HOST__.invoke('app:version', { pad: window.huge })"
       ".catch((e) => ({ value: e }));"},
      {kRefused, "return await raw(9, '', 'app:version', 'J\"' + window.huge + '\"');"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.request);
    load_attacker(c.origin);
    js(main_window(), "window.huge = 'D'.repeat(" + kHuge + "); return null;");
    const long before = status_kib("VmRSS");
    reset_peak();
    Json answer = js(main_window(), c.request);
    const long peak = status_kib("VmHWM");
    EXPECT_EQ(answer["value"], "host request too large");
    RecordProperty("peak_growth_kib_" + std::to_string(index++), std::to_string(peak - before));
    // Nothing of the request crosses; the bound is room for the engine's
    // own traffic, a tenth of the request.
    EXPECT_LT(peak - before, 30L * 1024) << "peak " << peak << " KiB, before " << before << " KiB";
    js(main_window(), "window.huge = null; return null;");
    expect_still_serving(c.origin == kPanel);
  }
}

// Should a message past the limit reach native code all the same (only the
// relay's world can post one), it is refused by its length: pieces before
// they are copied out of the engine, head text before native code makes a
// copy of its own or reads any of it.
TEST(WireAttack, NativeCodeRefusesAnOverlongMessageByItsLength) {
  load_attacker(kPanel);
  const std::string post = std::string("const channel = window.webkit.messageHandlers.") +
                           platform::relay_names::kChannel +
                           ";"
                           "const huge = 'D'.repeat(" +
                           std::to_string(100 << 20) + ");";
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"head text", "huge"},
      {"pieces", R"(['x\u0000)" + std::string(kPanel) +
                     R"(\u00001\u0000"app:version"\u0000J[]', huge.slice(1), huge.slice(2)])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = status_kib("VmRSS");
    reset_peak();
    JsOutcome answer =
        run_js(main_window(), post + "return await channel.postMessage(" + c.message + ");",
               platform::relay_names::kWorld);
    RecordProperty(std::string("peak_growth_kib_") + c.what,
                   std::to_string(status_kib("VmHWM") - before));
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.value.dump().find("host request too large"), std::string::npos)
        << answer.value.dump();
  }
  expect_still_serving(true);
}

// Under AddressSanitizer with a full stack trace taken at every allocation
// (make test-sanitize) each call costs a hundred times more; a tenth of the
// listeners still shows that each is reached once and then no more.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kListeners = 10000;
constexpr auto kListenTime = 240s;
#else
constexpr int kListeners = 100000;
constexpr auto kListenTime = 60s;
#endif

// Listening costs in proportion to the listeners involved: 100,000 listens
// and as many unlistens go in seconds (they took minutes when every call
// scanned every listener), and one event reaches each listener once.
TEST(Listeners, AHundredThousandListenAndUnlistenInSeconds) {
  const std::string count = std::to_string(kListeners);
  load_page(main_window(), page_with_script(""), kPanel);
  const auto start = std::chrono::steady_clock::now();
  js(main_window(),
     "window.calls = 0; window.listened = null;"
     "Promise.all(Array.from({ length: " +
         count +
         " }, () =>"
         "  __ORVANE_HOST__.listen('orvane://bulk', () => ++window.calls)))"
         "  .then((offs) => { window.offs = offs; window.listened = true; },"
         "        (e) => { window.listened = String(e); });"
         "return null;");
  ASSERT_TRUE(
      spin_until([] { return js(main_window(), "return window.listened;") != nullptr; }, 120s));
  ASSERT_EQ(js(main_window(), "return window.listened;"), true);
  shell().emit("orvane://bulk", Json::object());
  EXPECT_TRUE(
      spin_until([] { return js(main_window(), "return window.calls;") == kListeners; }, 30s));

  js(main_window(),
     "window.unlistened = null;"
     "Promise.all(window.offs.map((off) => off())).then(() => { window.unlistened = true; },"
     "  (e) => { window.unlistened = String(e); });"
     "return null;");
  ASSERT_TRUE(
      spin_until([] { return js(main_window(), "return window.unlistened;") != nullptr; }, 120s));
  ASSERT_EQ(js(main_window(), "return window.unlistened;"), true);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, kListenTime)
      << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";

  shell().emit("orvane://bulk", Json::object());
  spin_for(300ms);
  EXPECT_EQ(js(main_window(), "return window.calls;"), kListeners);
}

}  // namespace
}  // namespace orvane::e2e
