// The platform on its own, with a context and command handler of the test's
// making: invocation transport, sender identity, events, local scheme, exit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>

#include "platform/fatal.h"
#include "platform/operations/builtin_operations_gtk.h"
#include "platform/gtk/gtk_app.h"
#include "platform/channel/host_events.h"
#include "platform/channel/relay_names.h"
#include "platform/channel/wire.h"
#include "platform/gtk/local_scheme.h"
#include "tests/e2e/forged_request.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

using platform::Bytes;
using platform::Invocation;
using platform::host_events::kPiece;

struct Recorded {
  std::vector<std::string> caller_urls;
  std::vector<std::string> caller_windows;
  std::vector<std::string> commands;
};
Recorded g_seen;
platform::Responder g_held;
std::vector<int> g_order;

platform::BuildContext test_context() {
  platform::BuildContext context;
  context.info = {"Demo", "2.0.0", "org.example.demo", "Demo"};
  static const std::string page = "<!doctype html><html><body>demo</body></html>";
  static const std::string script = "window.fromAsset = 1;";
  // Two documents for going back and forth: the first records how it was
  // shown, the second calls native code as soon as it runs.
  static const std::string shown =
      "<!doctype html><html><head><script>window.shown = [];"
      "addEventListener('pageshow', (e) => window.shown.push(e.persisted));"
      "</script></head><body>first</body></html>";
  static const std::string away =
      "<!doctype html><html><head><script>window.spoke = __ORVANE_HOST__.invoke('echo', {});"
      "</script></head><body>second</body></html>";
  context.assets = {{"/index.html", page},
                    {"/lib/app.js", script},
                    {"/history/first.html", shown},
                    {"/history/second.html", away}};
  context.access = [](std::string_view command, const platform::Caller& caller) -> Result<void> {
    g_seen.commands.emplace_back(command);
    g_seen.caller_urls.push_back(caller.url ? caller.url->href() : std::string("(unparsed)"));
    g_seen.caller_windows.emplace_back(caller.label);
    // Refuse by origin, as a real rule would.
    if (caller.url && caller.url->hostname() == "refused.example")
      return fail("Command " + std::string(command) + " not allowed by ACL");
    return {};
  };
  return context;
}

bool handle(Invocation& call) {
  if (call.command == "echo") {
    call.responder.resolve(std::get<platform::Json>(call.payload));
    return true;
  }
  if (call.command == "byte_count") {
    if (const auto* bytes = std::get_if<Bytes>(&call.payload))
      call.responder.resolve(Json(bytes->size()));
    else
      call.responder.reject("expected bytes");
    return true;
  }
  if (call.command == "fail") {
    call.responder.reject("boom");
    return true;
  }
  if (call.command == "silent") return true;  // claims and never answers
  if (call.command == "out_of_memory") throw std::bad_alloc();
  if (call.command == "answer_on_a_thread") {
    // As a command that hands its work to a thread and answers from there.
    std::thread([responder = std::move(call.responder), &app = call.app]() mutable {
      app.emit("tick", Json{{"n", "thread"}});
      responder.resolve("from a thread");
    }).join();
    return true;
  }
  // Raise events while handling, then answer at once, fail at once, or
  // hold the answer until "release" is invoked.
  if (call.command == "emit_and_answer" || call.command == "emit_and_fail" ||
      call.command == "emit_and_hold") {
    call.app.emit("tick", Json{{"n", 1}});
    call.app.emit("tick", Json{{"n", 2}});
    if (call.command == "emit_and_answer")
      call.responder.resolve("answer");
    else if (call.command == "emit_and_fail")
      call.responder.reject("failed");
    else
      g_held = std::move(call.responder);
    return true;
  }
  if (call.command == "in_order") {
    // Records the order in which calls reach native code.
    const Json& n = std::get<platform::Json>(call.payload)["n"];
    g_order.push_back(n.is_number() ? n.get<int>() : -1);
    call.responder.resolve(n);
    return true;
  }
  if (call.command == "tick_then_answer" || call.command == "tick_then_hold") {
    call.app.emit("tick", Json{{"n", std::get<platform::Json>(call.payload)["n"]}});
    if (call.command == "tick_then_answer")
      call.responder.resolve("answer");
    else
      g_held = std::move(call.responder);
    return true;
  }
  if (call.command == "release") {
    g_held.resolve("late answer");
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

platform::App& app() {
  static platform::App* instance = [] {
    platform::AppBuilder builder;
    builder.command_handler(handle);
    builder.setup([](platform::App& a) -> Result<void> {
      platform::WindowConfig config;
      config.label = "first";
      config.title = "demo";
      config.init_scripts = {
          "window.initSawHost = typeof window.__ORVANE_HOST__; window.initRuns = "
          "(window.initRuns || 0) + 1;"};
      auto created = a.create_window(std::move(config));
      if (!created) return fail(created.error());
      return {};
    });
    auto built = builder.build(test_context());
    if (!built) platform::fatal("test app", built.error());
    auto* a = built.value().release();
    if (!a->start()) std::abort();
    return a;
  }();
  return *instance;
}

platform::Window& first() { return *app().window("first"); }

constexpr char kSite[] = "https://site.example/page";

// The first window's page comes to hold `expected` in `expression` within
// a few seconds; the failure says what it held instead.
::testing::AssertionResult page_value_comes_to(const std::string& expression,
                                               const Json& expected) {
  const std::string read = "return " + expression + ";";
  if (spin_until([&] { return js(first(), read) == expected; }, 10s))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expression << " is " << js(first(), read).dump();
}

TEST(Invoke, RoundTripsJsonAndBytesAndErrors) {
  load_page(first(), page_with_script(""), kSite);
  JsOutcome echo = invoke(first(), "echo", Json{{"n", 1.5}, {"s", "x\u00e9"}, {"l", {1, nullptr}}});
  ASSERT_TRUE(echo.ok) << echo.value.dump();
  EXPECT_EQ(echo.value, (Json{{"n", 1.5}, {"s", "x\u00e9"}, {"l", {1, nullptr}}}));

  Json bytes =
      js(first(), "return await __ORVANE_HOST__.invoke('byte_count', new Uint8Array(300));");
  EXPECT_EQ(bytes, 300);

  JsOutcome failed = invoke(first(), "fail");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "boom");

  JsOutcome unknown = invoke(first(), "nope");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "Command nope not found");

  // A handler that claims and never answers still settles the promise once.
  JsOutcome silent = invoke(first(), "silent");
  EXPECT_FALSE(silent.ok);
  EXPECT_TRUE(silent.value.is_string());
}

TEST(Invoke, LongStringsAndLookAlikePlaceholdersArriveWhole) {
  load_page(first(), page_with_script(""), kSite);
  // Long strings travel beside the request text; a short string that looks
  // like their placeholder, and a key that does, must arrive as written.
  Json got = js(first(),
                "const args = { a: 'x'.repeat(10000) + '\\u00e9', b: '\\u0000lifted:0',"
                " c: ['y'.repeat(5000), 'short', { d: 'z'.repeat(4096) }], '\\u0000lifted:1': 1 };"
                "const back = await __ORVANE_HOST__.invoke('echo', args);"
                "return JSON.stringify(back) === JSON.stringify(args);");
  EXPECT_EQ(got, true);

  // Pieces the page raises itself do not end up in a call: the next call
  // with long strings fails whole, and the one after it is whole again.
  EXPECT_EQ(js(first(), "document.dispatchEvent(new CustomEvent('" + std::string(kPiece) +
                            "', { detail: 'stray' }));"
                            "const long = { a: 'q'.repeat(5000) };"
                            "let first;"
                            "try { first = await __ORVANE_HOST__.invoke('echo', long); }"
                            "catch (e) { first = 'error ' + e; }"
                            "const second = await __ORVANE_HOST__.invoke('echo', long);"
                            "return [first, second.a === long.a].join(', ');"),
            "error malformed host request, true");
}

TEST(Invoke, PageCodeRunDuringACallNeitherThrowsOutOfItNorTakesItsPieces) {
  load_page(first(), page_with_script(""), kSite);
  const std::string request = platform::host_events::kRequest;
  // A listen whose request cannot be raised (the page's own listener of
  // the request event poisons the event's dictionary and listens from
  // there) is a rejected promise, and its handler never hears an event.
  Json outcome = js(
      first(),
      "window.heard = []; let outcome = 'none'; let once = true;"
      "const poison = () => {"
      "  if (!once) return; once = false;"
      "  Object.defineProperty(Object.prototype, 'bubbles',"
      "    { get() { throw new Error('poisoned'); }, configurable: true });"
      "  try {"
      "    __ORVANE_HOST__.listen('tick', () => window.heard.push('failed'))"
      "      .then(() => { outcome = 'resolved'; }, (e) => { outcome = 'rejected ' + e.message; });"
      "  } catch (e) { outcome = 'threw ' + e.message; }"
      "  finally { delete Object.prototype.bubbles; }"
      "};"
      "addEventListener('" + request + "', poison, true);"
      "await __ORVANE_HOST__.invoke('echo', {});"
      "removeEventListener('" + request + "', poison, true);"
      "await __ORVANE_HOST__.listen('tick', () => window.heard.push('live'));"
      "return outcome;");
  EXPECT_EQ(outcome, "rejected poisoned");
  app().emit("tick", Json{{"n", 1}});
  EXPECT_TRUE(page_value_comes_to("window.heard", Json::array({"live"})));

  // A call the page makes from a hook of its own while another is on its
  // way out leaves the first one's long strings with it.
  Json both = js(first(),
                 "const set = Map.prototype.set; let nested = null; let armed = true;"
                 "Map.prototype.set = function (key, value) {"
                 "  const done = Reflect.apply(set, this, [key, value]);"
                 "  if (armed && value && typeof value.resolve === 'function') {"
                 "    armed = false;"
                 "    nested = __ORVANE_HOST__.invoke('echo', { s: 'n'.repeat(5000) });"
                 "  }"
                 "  return done;"
                 "};"
                 "let outer;"
                 "try { outer = __ORVANE_HOST__.invoke('echo', { s: 'o'.repeat(5000) }); }"
                 "finally { Map.prototype.set = set; }"
                 "const a = await outer.then((v) => v.s.length + v.s[0], (e) => 'error ' + e);"
                 "const b = await nested.then((v) => v.s.length + v.s[0], (e) => 'error ' + e);"
                 "return [a, b].join(', ');");
  EXPECT_EQ(both, "5000o, 5000n");
}

TEST(Invoke, AFloodOfEmptyPiecesIsRefusedBeforeItIsPosted) {
  // Empty pieces weigh nothing against the size limit; their number is
  // what is bounded, by the relay for any page and by native code for
  // whatever posts. One past the bound and many past it (the relay keeps
  // no more than the bound) are too large alike, and nothing is posted.
  const std::size_t bound = platform::wire::kMaxPieceCount;
  for (const std::size_t n : {bound + 1, bound + 100}) {
    const std::string flood =
        "const n = " + std::to_string(n) +
        "; for (let i = 0; i < n; ++i) document.dispatchEvent(new CustomEvent('" +
        std::string(kPiece) + "', { detail: '' }));" +
        "return await new Promise((resolve) => {"
        "  document.addEventListener('" +
        platform::host_events::kResponse +
        "', (e) => resolve(JSON.parse(e.detail)));"
        "  document.dispatchEvent(new CustomEvent('" +
        platform::host_events::kRequest +
        "', { detail: '77\\u0000' + n + "
        "'\\u0000\"echo\"\\u0000J{\"a\":\"\\\\u0000lifted:0\"}' }));"
        "});";
    for (const char* origin : {kSite, "https://refused.example/x"}) {
      load_page(first(), page_with_script(""), origin);
      g_seen = {};
      EXPECT_EQ(js(first(), flood),
                Json({{"id", 77}, {"ok", false}, {"value", "host request too large"}}))
          << origin << ", " << n << " pieces";
      EXPECT_TRUE(g_seen.caller_urls.empty()) << origin;
    }
  }

  // Posted past the relay, from its own world, a request with one piece too
  // many is refused by its count alone, whoever sent it: echo would have
  // answered with its arguments.
  load_page(first(), page_with_script(""), kSite);
  JsOutcome answer = run_js(first(),
                            std::string("const token = window.") + platform::relay_names::kMark +
                                ".token; const channel = window.webkit.messageHandlers." +
                                platform::relay_names::kChannel + "; const site = '" + kSite +
                                "'; const n = " +
                                std::to_string(platform::wire::kMaxPieceCount + 1) + ";" + R"JS(
    const head = token + '\u0000' + site + '\u0000' + 5 + '\u0000"echo"\u0000J{"a":"\\u0000lifted:0"}';
    try {
      return await channel.postMessage([head, ...new Array(n).fill('')]);
    } catch (e) {
      return 'refused: ' + e.message;
    }
  )JS",
                            platform::relay_names::kWorld);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, "refused: host request too large");
}

TEST(Invoke, LoneSurrogatesArriveAsReplacementCharacters) {
  load_page(first(), page_with_script(""), kSite);
  // Script strings may hold unpaired surrogates, which UTF-8 cannot carry.
  Json got =
      js(first(),
         "const short = await __ORVANE_HOST__.invoke('echo', { s: 'ab\\ud83d' });"
         "const long = await __ORVANE_HOST__.invoke('echo', { s: 'a'.repeat(5000) + '\\udc00' });"
         "return [short.s, long.s.slice(-2)];");
  EXPECT_EQ(got, (Json{"ab\xEF\xBF\xBD", "a\xEF\xBF\xBD"}));

  // In a key, too, whether the text is short or holds a long string.
  EXPECT_EQ(js(first(),
               "const short = await __ORVANE_HOST__.invoke('echo', { ['k\\ud800']: 1 });"
               "const long = await __ORVANE_HOST__.invoke('echo',"
               "  { ['\\udc00k']: 'x'.repeat(5000) });"
               "return [Object.keys(short)[0], Object.keys(long)[0]];"),
            (Json{"k\xEF\xBF\xBD", "\xEF\xBF\xBDk"}));
}

// The reply belongs to the main thread; an answer given elsewhere is sent
// from there, after the event raised before it.
TEST(Invoke, AnAnswerGivenOnAnotherThreadArrives) {
  load_page(first(), page_with_script(""), kSite);
  EXPECT_EQ(js(first(),
               "window.seen = [];"
               "await __ORVANE_HOST__.listen('tick', (p) => window.seen.push('tick ' + p.n));"
               "window.seen.push(await __ORVANE_HOST__.invoke('answer_on_a_thread'));"
               "return window.seen.join(', ');"),
            "tick thread, from a thread");
}

// Nothing thrown while a request is served may unwind into the main loop,
// which would end the process: it is answered, and the next call served.
TEST(Invoke, AnExceptionFromTheHandlerIsAnswered) {
  load_page(first(), page_with_script(""), kSite);
  JsOutcome thrown = invoke(first(), "out_of_memory");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.value, "host request failed unexpectedly");
  EXPECT_EQ(invoke(first(), "echo", Json{{"after", 1}}).value, (Json{{"after", 1}}));
}

TEST(Invoke, ArgumentsDefaultToAnEmptyObject) {
  load_page(first(), page_with_script(""), kSite);
  EXPECT_EQ(js(first(), "return await __ORVANE_HOST__.invoke('echo');"), Json::object());
}

TEST(InitScripts, RunAfterTheHostApiInEveryTopLevelDocumentOnly) {
  const std::string page =
      "<!doctype html><html><body><iframe srcdoc=\"<script>parent.frameInit = "
      "String(window.initRuns);</script>\"></iframe></body></html>";
  load_page(first(), page, kSite);
  EXPECT_EQ(js(first(), "return window.initSawHost;"), "object");
  EXPECT_EQ(js(first(), "return window.initRuns;"), 1);
  ASSERT_TRUE(spin_until([] { return js(first(), "return !!window.frameInit;") == true; }));
  EXPECT_EQ(js(first(), "return window.frameInit;"), "undefined");
  load_page(first(), page_with_script(""), "https://site.example/second");
  EXPECT_EQ(js(first(), "return window.initRuns;"), 1);
}

TEST(Sender, IsTheDocumentsRealUrlWhateverThePageWrites) {
  load_page(first(), page_with_script(""), "https://refused.example/x");
  // Imitate the wire format, with a forged address, straight into the DOM.
  Json forged = js(first(), forged_request_script(
                                "99", "echo", "{ url: '" + std::string(kSite) + "', token: 'x' }"));
  Json answer = Json::parse(forged.get<std::string>());
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["value"], "Command echo not allowed by ACL");
  EXPECT_EQ(g_seen.caller_urls.back(), "https://refused.example/x");
}

TEST(Sender, AnInvocationIsJudgedByItsDocumentEvenWhenItNavigatesAway) {
  load_page(first(), page_with_script(""), "https://refused.example/start");
  g_seen = {};
  // Send, then at once take the top frame elsewhere.
  run_js(first(), "__ORVANE_HOST__.invoke('echo', {}); location.href = '" + std::string(kSite) +
                      "'; return null;");
  spin_until([] { return !g_seen.caller_urls.empty(); }, 5s);
  ASSERT_FALSE(g_seen.caller_urls.empty());
  EXPECT_EQ(g_seen.caller_urls.front(), "https://refused.example/start");
  EXPECT_EQ(g_seen.caller_windows.front(), "first");
  // Let the navigation (to a host with no network) settle.
  spin_for(300ms);
}

// Calls a page makes at once travel together (a single one, or one made
// with nothing else on its way, goes alone): each must still be judged,
// handled in order and answered once, as if it had gone alone.
TEST(Batches, CallsMadeAtOnceAreEachHandledInOrderAndAnsweredOnce) {
  load_page(first(), page_with_script(""), kSite);
  g_order.clear();
  // More than one message's worth, with refusals and failures among them.
  Json answers = js(first(),
                    "const calls = [];"
                    "for (let n = 0; n < 700; ++n) {"
                    "  const name = n % 100 === 7 ? 'fail' : n % 100 === 8 ? 'nope' : 'in_order';"
                    "  calls.push(__ORVANE_HOST__.invoke(name, { n }).then((v) => 'ok ' + v,"
                    "                                                     (e) => 'error ' + e));"
                    "}"
                    "return await Promise.all(calls);");
  ASSERT_EQ(answers.size(), 700u);
  std::vector<int> expected;
  for (int n = 0; n < 700; ++n) {
    SCOPED_TRACE(n);
    if (n % 100 == 7) {
      EXPECT_EQ(answers[n], "error boom");
    } else if (n % 100 == 8) {
      EXPECT_EQ(answers[n], "error Command nope not found");
    } else {
      EXPECT_EQ(answers[n], "ok " + std::to_string(n));
      expected.push_back(n);
    }
  }
  EXPECT_EQ(g_order, expected);

  // A call with a long string goes on its own, after those made before it.
  g_order.clear();
  EXPECT_EQ(js(first(),
               "const calls = [];"
               "for (let n = 0; n < 5; ++n) calls.push(__ORVANE_HOST__.invoke('in_order', { n }));"
               "calls.push(__ORVANE_HOST__.invoke('in_order', { n: 5, pad: 'x'.repeat(70000) }));"
               "calls.push(__ORVANE_HOST__.invoke('in_order', { n: 6 }));"
               "return (await Promise.all(calls)).join(' ');"),
            "0 1 2 3 4 5 6");
  EXPECT_EQ(g_order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(Batches, EachCallIsJudgedByTheAddressItWasMadeFrom) {
  load_page(first(), page_with_script(""), "https://site.example/one");
  g_seen = {};
  js(first(),
     "const calls = [];"
     "for (const path of ['/one', '/two', '/three']) {"
     "  history.pushState(null, '', path);"
     "  calls.push(__ORVANE_HOST__.invoke('echo', {}));"
     "  calls.push(__ORVANE_HOST__.invoke('echo', {}));"
     "}"
     "await Promise.all(calls); return null;");
  EXPECT_EQ(g_seen.caller_urls,
            (std::vector<std::string>{"https://site.example/one", "https://site.example/one",
                                      "https://site.example/two", "https://site.example/two",
                                      "https://site.example/three", "https://site.example/three"}));
}

// The site's page, with a listener that writes each "tick" event into
// window.seen.
void load_listening_to_ticks() {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.seen = [];"
     "await __ORVANE_HOST__.listen('tick', (p) => window.seen.push('tick ' + p.n));"
     "return null;");
}

TEST(Batches, ACallStillBeingHandledHoldsBackNeitherTheOthersNorItsEvents) {
  load_listening_to_ticks();
  // The first call goes at once; the rest, made while it is on its way,
  // go together: the held one among them.
  js(first(),
     "window.seen = [];"
     "const first = __ORVANE_HOST__.invoke('echo', {});"
     "window.held = __ORVANE_HOST__.invoke('emit_and_hold').then((v) => window.seen.push(v));"
     "const a = __ORVANE_HOST__.invoke('echo', { a: 1 }).then(() => window.seen.push('a'));"
     "const b = __ORVANE_HOST__.invoke('emit_and_answer').then((v) => window.seen.push(v));"
     "await Promise.all([first, a, b]); return null;");
  // Each call's events come before its answer; the held call's come
  // without waiting for it.
  Json seen = js(first(), "return window.seen;");
  ASSERT_EQ(seen.size(), 6u) << seen.dump();
  const std::vector<std::string> order = seen.get<std::vector<std::string>>();
  auto at = [&](const std::string& what) {
    return std::find(order.begin(), order.end(), what) - order.begin();
  };
  EXPECT_LT(at("a"), at("answer"));
  EXPECT_EQ(std::count(order.begin(), order.end(), "tick 1"), 2) << seen.dump();
  EXPECT_EQ(order.back(), "answer") << seen.dump();

  EXPECT_EQ(js(first(),
               "await __ORVANE_HOST__.invoke('release'); await window.held;"
               "return window.seen[window.seen.length - 1];"),
            "late answer");
  // Answered once: nothing more arrives for it.
  spin_for(200ms);
  EXPECT_EQ(js(first(), "return window.seen.length;"), 7);
}

// Events reach the page in the order they were raised, also when a call
// of the same batch answers after them. The answer is seen as the relay
// delivers it: a promise's callback would run a step later.
TEST(Batches, EventsArriveInTheOrderRaisedAroundTheBatchsAnswers) {
  load_listening_to_ticks();
  js(first(), std::string("document.addEventListener('") + platform::host_events::kResponse +
                  "', (e) => { const m = JSON.parse(e.detail);"
                  "  if (typeof m.value === 'string' && m.value.endsWith('answer'))"
                  "    window.seen.push(m.value); }, true);"
                  "return null;");
  js(first(),
     "window.seen = [];"
     "const first = __ORVANE_HOST__.invoke('echo', {});"
     "const answered = __ORVANE_HOST__.invoke('tick_then_answer', { n: 10 });"
     "window.held = __ORVANE_HOST__.invoke('tick_then_hold', { n: 20 });"
     "await Promise.all([first, answered]); return null;");
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.seen.length;") == 3; }));
  EXPECT_EQ(js(first(), "return window.seen.join(', ');"), "tick 10, answer, tick 20");
  EXPECT_EQ(js(first(),
               "await __ORVANE_HOST__.invoke('release'); await window.held;"
               "return window.seen.join(', ');"),
            "tick 10, answer, tick 20, late answer");
}

// Page script can raise request events of its own, with any text: none may
// pass for a request of the relay's, or spoil the answers of the page's
// other calls.
TEST(Batches, AForgedRequestNeitherPassesForAnotherNorSpoilsTheOthers) {
  load_page(first(), page_with_script(""), "https://refused.example/x");
  g_seen = {};
  const std::string raise = std::string("const raise = (detail) => document.dispatchEvent("
                                        "new CustomEvent('") +
                            platform::host_events::kRequest + "', { detail }));";
  Json answers = js(first(), raise + "const site = '" + kSite + "';" + R"JS(
    const calls = [__ORVANE_HOST__.invoke('echo', {})];
    // A second head after the separator, claiming another address.
    raise('5\u0000\u0000"echo"\u0000J{}\u001fx\u0000' + site + '\u00006\u0000"echo"\u0000J{}');
    // An id native code cannot read, and a name its refusal quotes, full
    // of separators.
    raise('-1\u0000\u0000' + JSON.stringify('\u001f\u001e'.repeat(200)) + '\u0000J{}');
    calls.push(__ORVANE_HOST__.invoke('echo', { n: 1 }));
    return await Promise.all(calls.map((c) => c.then((v) => 'ok', (e) => 'error ' + e)));
  )JS");
  EXPECT_EQ(answers, (Json{"error Command echo not allowed by ACL",
                           "error Command echo not allowed by ACL"}));
  for (const auto& url : g_seen.caller_urls) EXPECT_EQ(url, "https://refused.example/x");

  // Native code takes a batch's heads as one document's: a head with any
  // other token is refused unread, even from the relay's own world.
  load_page(first(), page_with_script(""), "https://refused.example/y");
  g_seen = {};
  JsOutcome answer = run_js(first(),
                            std::string("const token = window.") + platform::relay_names::kMark +
                                ".token; const channel = window.webkit.messageHandlers." +
                                platform::relay_names::kChannel + "; const site = '" + kSite +
                                "';" + R"JS(
    const head = (t, url, id) => t + '\u0000' + url + '\u0000' + id + '\u0000"echo"\u0000J{}';
    return await channel.postMessage('\u0000batch\u0000' +
        head(token, 'https://refused.example/y', 1) + '\u001f' + head('0000', site, 2));
  )JS",
                            platform::relay_names::kWorld);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value,
            std::string(R"({"id":1,"ok":false,"value":"Command echo not allowed by ACL"})") +
                "\x1f\x01malformed host request");
  EXPECT_EQ(g_seen.caller_urls, (std::vector<std::string>{"https://refused.example/y"}));
}

TEST(Frames, ReachNoNativeCodeByAnyRoute) {
  // The frame is cross-origin: it cannot touch the top document, and it has
  // no relay of its own.
  const std::string frame =
      "<script>"
      "const r = [];"
      "r.push('webkit:' + typeof window.webkit);"
      "r.push('host:' + typeof window.__ORVANE_HOST__);"
      "try { r.push('parent:' + typeof parent.__ORVANE_HOST__); } catch (e) { "
      "r.push('parent:blocked'); }"
      "try { r.push('top:' + typeof top.document); } catch (e) { r.push('top:blocked'); }"
      "try { top.postMessage({ cmd: 'echo' }, '*'); r.push('posted'); } catch (e) { "
      "r.push('post:blocked'); }"
      "parent.postMessage({ frameReport: r.join(',') }, '*');"
      "</script>";
  const std::string page =
      "<!doctype html><html><body><script>"
      "window.addEventListener('message', (e) => { if (e.data && e.data.frameReport) window.report "
      "= e.data.frameReport; });"
      "</script><iframe src=\"data:text/html," +
      frame + "\"></iframe></body></html>";
  load_page(first(), page, kSite);
  g_seen = {};
  ASSERT_TRUE(spin_until([] { return js(first(), "return !!window.report;") == true; }));
  EXPECT_EQ(js(first(), "return window.report;"),
            "webkit:undefined,host:undefined,parent:blocked,top:blocked,posted");
  spin_for(200ms);
  EXPECT_TRUE(g_seen.commands.empty());
}

TEST(Events, GoToTheListenersOfTheCurrentDocumentOnly) {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.got = [];"
     "window.off = await __ORVANE_HOST__.listen('tick', (p) => window.got.push(p));"
     "await __ORVANE_HOST__.listen('tick', (p) => window.got.push({ second: p.n }));"
     "return null;");
  app().emit("tick", Json{{"n", 1}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.got.length;") == 2; }));
  js(first(), "await window.off(); return null;");
  app().emit("tick", Json{{"n", 2}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.got.length;") == 3; }));
  EXPECT_EQ(js(first(), "return JSON.stringify(window.got);"),
            R"([{"n":1},{"second":1},{"second":2}])");

  // A new document starts with no listeners, even with the same handler ids.
  load_page(first(), page_with_script("window.got = [];"), kSite);
  app().emit("tick", Json{{"n", 3}});
  spin_for(300ms);
  EXPECT_EQ(js(first(), "return window.got.length;"), 0);
}

// Back to a page the engine kept whole: its handlers are still there, and
// so must its listeners be, though another document spoke in between.
// The window keeps no back-forward page cache of its own, but a host may turn
// it on; events must then still find the document shown from the cache.
class PageCacheOn {
 public:
  explicit PageCacheOn(platform::Window& window)
      : m_settings(webkit_web_view_get_settings(window.web_view())),
        m_was(webkit_settings_get_enable_page_cache(m_settings)) {
    webkit_settings_set_enable_page_cache(m_settings, TRUE);
  }
  ~PageCacheOn() { webkit_settings_set_enable_page_cache(m_settings, m_was); }

 private:
  WebKitSettings* m_settings;
  gboolean m_was;
};

// The page's `window.got` collects the `n` of every "tick" it hears.
void collect_ticks() {
  js(first(),
     "window.got = [];"
     "await __ORVANE_HOST__.listen('tick', (p) => window.got.push(p.n)); return null;");
}

// Goes back to history/first.html and waits until it has been shown a
// second time.
bool back_to_first_shown_again() {
  run_js(first(), "history.back(); return null;");
  return spin_until(
      [] {
        return run_js(first(),
                      "return location.pathname === '/history/first.html' &&"
                      " window.shown.length === 2;")
                   .value == true;
      },
      5s);
}

TEST(Events, ReachADocumentRestoredFromTheBackForwardCache) {
  PageCacheOn cache(first());
  load_address(first(), "app://localhost/history/first.html");
  collect_ticks();
  app().emit("tick", Json{{"n", 1}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.got.length;") == 1; }));

  load_address(first(), "app://localhost/history/second.html");
  EXPECT_EQ(js(first(), "return await window.spoke;"), Json::object());
  ASSERT_TRUE(back_to_first_shown_again());
  // Restored, not loaded again: the same document, shown a second time.
  EXPECT_EQ(js(first(), "return window.shown;"), (Json{false, true}));

  app().emit("tick", Json{{"n", 2}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.got.length;") == 2; }, 5s));
  EXPECT_EQ(js(first(), "return window.got;"), (Json{1, 2}));
}

// A document unloaded for good takes its listeners with it at once; only
// the engine's own pagehide says so, not one the page raises.
TEST(Events, ListenersGoWithADocumentThatIsUnloadedForGood) {
  auto& listeners = static_cast<platform::GtkApp&>(app()).listeners();
  load_page(first(), page_with_script(""), kSite);
  const std::size_t before = listeners.size();
  js(first(),
     "for (let i = 0; i < 3; ++i) await __ORVANE_HOST__.listen('tick', () => {});"
     "dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));"
     "await __ORVANE_HOST__.invoke('echo', {});"
     "return null;");
  EXPECT_EQ(listeners.size(), before + 3);
  // Replaced in place, so not kept for Back: its pagehide is not persisted.
  load_page(first(), page_with_script(""), "https://site.example/next");
  EXPECT_TRUE(spin_until([&] { return listeners.size() == before; }, 5s)) << listeners.size();
}

TEST(Events, AListenPastTheDocumentsBoundIsRefusedAndTheOthersStillHear) {
  auto& listeners = static_cast<platform::GtkApp&>(app()).listeners();
  load_page(first(), page_with_script(""), kSite);
  const std::size_t before = listeners.size();
  const std::size_t names = platform::ListenerRegistry::kMaxEventsPerDocument;
  // Made at once, as a page that listens to a new name on every change
  // would in the end; the last name is one past the bound.
  const Json outcome = js(first(), "window.heard = 0; const calls = [];"
                                   "for (let i = 0; i <= " +
                                       std::to_string(names) +
                                       "; ++i)"
                                       "  calls.push(__ORVANE_HOST__.listen('tick-' + i, () => { "
                                       "++window.heard; })"
                                       "    .then(() => 'ok', (e) => String(e)));"
                                       "const all = await Promise.all(calls);"
                                       "return { ok: all.filter((r) => r === 'ok').length,"
                                       "         refused: all.filter((r) => r !== 'ok') };");
  EXPECT_EQ(outcome["ok"], names);
  EXPECT_EQ(outcome["refused"], Json::array({"too many listeners"}));
  EXPECT_EQ(listeners.size(), before + names);
  app().emit("tick-0", Json{{"n", 1}});
  app().emit("tick-" + std::to_string(names), Json{{"n", 2}});  // the refused name
  app().emit("tick-" + std::to_string(names - 1), Json{{"n", 3}});
  EXPECT_TRUE(page_value_comes_to("window.heard", 2));
  spin_for(200ms);
  EXPECT_EQ(js(first(), "return window.heard;"), 2);
  load_page(first(), page_with_script(""), "https://site.example/next");
  EXPECT_TRUE(spin_until([&] { return listeners.size() == before; }, 5s)) << listeners.size();
}

TEST(Events, AnEventsMessageDoesNotGrowWithItsListeners) {
  // A page that listens many times costs native code one short message per
  // event all the same: the message names the event, not the handlers.
  load_page(first(), page_with_script(""), kSite);
  js(first(), std::string("window.heard = 0; window.sizes = [];"
                          "document.addEventListener('") +
                  platform::host_events::kEvent +
                  "', (e) => window.sizes.push(e.detail.length), true);"
                  "const calls = [];"
                  "for (let i = 0; i < 20000; ++i)"
                  "  calls.push(__ORVANE_HOST__.listen('tick', () => { ++window.heard; }));"
                  "await Promise.all(calls);"
                  "await __ORVANE_HOST__.listen('tock', () => {});"
                  "return null;");
  app().emit("tick", Json{{"n", 1}});
  EXPECT_TRUE(page_value_comes_to("window.heard", 20000));
  EXPECT_EQ(js(first(), "return window.sizes;"),
            Json::array({std::string(R"({"event":"tick","payload":{"n":1}})").size()}));
}

TEST(Events, AHandlerAnEarlierOneStopsOrAddsIsNotCalledForThatEvent) {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.heard = []; const host = __ORVANE_HOST__;"
     "let offSecond = null;"
     "await host.listen('tick', (p) => {"
     "  window.heard.push('first ' + p.n);"
     "  if (offSecond) { offSecond(); offSecond = null;"
     "    host.listen('tick', (q) => window.heard.push('added ' + q.n)); }"
     "});"
     "offSecond = await host.listen('tick', (p) => window.heard.push('second ' + p.n));"
     "return null;");
  app().emit("tick", Json{{"n", 1}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.heard.length;") == 1; }, 10s));
  spin_for(300ms);
  app().emit("tick", Json{{"n", 2}});
  EXPECT_TRUE(page_value_comes_to("window.heard", Json::array({"first 1", "first 2", "added 2"})));
}

TEST(Events, AListenerThatThrowsIsReportedAndTheOthersStillHear) {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.heard = []; window.reported = [];"
     "addEventListener('error', (e) => window.reported.push(e.error && e.error.message));"
     "const boom = () => { window.heard.push(1); throw new Error('boom'); };"
     "await __ORVANE_HOST__.listen('tick', boom);"
     "await __ORVANE_HOST__.listen('tick', () => window.heard.push(2));"
     "return null;");
  app().emit("tick", Json{{"n", 1}});
  EXPECT_TRUE(page_value_comes_to("window.heard", Json::array({1, 2})));
  EXPECT_TRUE(page_value_comes_to("window.reported", Json::array({"boom"})));
}

TEST(Events, RaisedWhileHandlingACallReachThePageBeforeItsAnswer) {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.seen = [];"
     "await __ORVANE_HOST__.listen('tick', (p) => window.seen.push('tick ' + p.n));"
     "return null;");
  const struct {
    const char* command;
    const char* answer;
  } cases[] = {{"emit_and_answer", "answer"}, {"emit_and_fail", "error failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(js(first(), std::string("window.seen = []; try { window.seen.push(await "
                                      "__ORVANE_HOST__.invoke('") +
                              c.command +
                              "')); } catch (e) { window.seen.push('error ' + e); }"
                              "return window.seen.join(', ');"),
              std::string("tick 1, tick 2, ") + c.answer);
  }

  // A call answered after its handler has returned: its events do not wait
  // for the answer.
  js(first(),
     "window.seen = []; window.held = __ORVANE_HOST__.invoke('emit_and_hold')"
     ".then((v) => window.seen.push(v)); return null;");
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.seen.length;") == 2; }));
  EXPECT_EQ(js(first(),
               "await __ORVANE_HOST__.invoke('release'); await window.held;"
               "return window.seen.join(', ');"),
            "tick 1, tick 2, late answer");

  // Events raised outside any call arrive on their own.
  js(first(), "window.seen = []; return null;");
  app().emit("tick", Json{{"n", 3}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.seen.length;") == 1; }));
  EXPECT_EQ(js(first(), "return window.seen[0];"), "tick 3");
}

// Events raised outside any call while an answer is outstanding: those
// that find no wait posted go ahead of the answer, with it.
TEST(Events, RaisedBeforeAnAnswerOutsideItsCallStillArriveFirst) {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.seen = [];"
     "await __ORVANE_HOST__.listen('tick', (p) => window.seen.push('tick ' + p.n));"
     "window.held = __ORVANE_HOST__.invoke('emit_and_hold').then((v) => window.seen.push(v));"
     "return null;");
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.seen.length;") == 2; }));
  // All in one turn of the loop: the first answers the posted wait, the
  // others wait for the next one, which the answer must not overtake.
  for (int n = 3; n <= 6; ++n) app().emit("tick", Json{{"n", n}});
  g_held.resolve("late answer");
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.seen.length;") == 7; }));
  EXPECT_EQ(js(first(), "return window.seen.join(', ');"),
            "tick 1, tick 2, tick 3, tick 4, tick 5, tick 6, late answer");
}

// A document in the back-forward cache gets nothing of what was raised while
// it was away, and everything raised once it is back.
TEST(Events, RaisedWhileADocumentIsAwayAreNotDeliveredWhenItComesBack) {
  PageCacheOn cache(first());
  load_address(first(), "app://localhost/history/first.html");
  collect_ticks();
  load_address(first(), "app://localhost/history/second.html");
  EXPECT_EQ(js(first(), "return await window.spoke;"), Json::object());
  app().emit("tick", Json{{"n", 1}});
  spin_for(200ms);
  ASSERT_TRUE(back_to_first_shown_again());
  EXPECT_EQ(js(first(), "return window.shown;"), (Json{false, true}));
  for (int n = 2; n <= 3; ++n) app().emit("tick", Json{{"n", n}});
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.got.length;") >= 2; }, 5s));
  spin_for(200ms);
  EXPECT_EQ(js(first(), "return window.got;"), (Json{2, 3}));
}

TEST(Events, CanBeEmittedFromAnotherThread) {
  load_page(first(), page_with_script(""), kSite);
  js(first(),
     "window.got = []; await __ORVANE_HOST__.listen('bg', (p) => window.got.push(p)); return "
     "null;");
  std::thread([] { app().emit("bg", Json{{"from", "thread"}}); }).join();
  ASSERT_TRUE(spin_until([] { return js(first(), "return window.got.length;") == 1; }));
}

std::string main_resource_type(platform::Window& window, guint* status) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(window.web_view());
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  *status = webkit_uri_response_get_status_code(response);
  const char* type = webkit_uri_response_get_mime_type(response);
  return type ? type : "";
}

TEST(LocalScheme, ServesAssetsWithTheirTypesAndAnswersMissingOnes) {
  guint status = 0;
  load_address(first(), "app://localhost/index.html");
  EXPECT_EQ(js(first(), "return document.body.textContent;"), "demo");
  EXPECT_EQ(main_resource_type(first(), &status), "text/html");
  EXPECT_EQ(status, 200u);

  load_address(first(), "app://localhost/lib/app.js");
  EXPECT_EQ(main_resource_type(first(), &status), "text/javascript");
  EXPECT_EQ(js(first(), "return document.body.textContent;"), "window.fromAsset = 1;");

  load_address(first(), "app://localhost/none.css");
  main_resource_type(first(), &status);
  EXPECT_EQ(status, 404u);
}

TEST(LocalScheme, ContentTypesComeFromTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/index.html", "text/html"},
               {"/a/b.JS", "text/javascript"},
               {"/s.css", "text/css"},
               {"/d.json", "application/json"},
               {"/i.svg", "image/svg+xml"},
               {"/i.png", "image/png"},
               {"/dir.v2/file", "application/octet-stream"},
               {"/noext", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(platform::content_type_for(c.path), c.type) << c.path;
}

TEST(LocalScheme, IsNotReachableFromRemotePages) {
  load_page(first(), page_with_script(""), kSite);
  Json fetched = js(first(),
                    "try { await fetch('app://localhost/index.html'); return 'fetched'; }"
                    " catch (e) { return 'refused'; }");
  EXPECT_EQ(fetched, "refused");
  // Nor may a remote page take the top frame to the shell's own pages,
  // which the access rule trusts.
  run_js(first(), "location.href = 'app://localhost/index.html'; return null;");
  spin_for(500ms);
  EXPECT_EQ(js(first(), "return location.href;"), kSite);
}

// Exit paths run the event loop for real, so each runs in a fresh process.
class ExitTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void run_app_with(platform::SetupHook hook) {
  platform::AppBuilder builder;
  builder.command_handler(handle).setup(std::move(hook));
  auto built = builder.build(test_context());
  if (!built) std::_Exit(99);
  auto app = std::move(built).value();
  const int code = app->run();
  app.reset();
  std::exit(code);
}

TEST_F(ExitTest, ClosingTheLastWindowEndsTheProcessWithZero) {
  EXPECT_EXIT(run_app_with([](platform::App& a) -> Result<void> {
                platform::WindowConfig config;
                config.label = "only";
                auto w = a.create_window(std::move(config));
                if (!w) return fail(w.error());
                g_timeout_add(
                    300,
                    [](gpointer window) -> gboolean {
                      static_cast<platform::Window*>(window)->close();
                      return G_SOURCE_REMOVE;
                    },
                    w.value());
                return {};
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(ExitTest, AnyThreadCanRequestExitWithACode) {
  EXPECT_EXIT(run_app_with([](platform::App& a) -> Result<void> {
                platform::WindowConfig config;
                config.label = "only";
                if (auto w = a.create_window(std::move(config)); !w) return fail(w.error());
                std::thread([&a] {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  a.request_exit(7);
                }).detach();
                return {};
              }),
              ::testing::ExitedWithCode(7), "");
}

// An event posted from another thread runs on the main loop later; by then
// the application may be gone, and the event must go with it.
TEST_F(ExitTest, AnEventFromAnotherThreadOutlivedByNoApplication) {
  EXPECT_EXIT(
      {
        platform::AppBuilder builder;
        builder.command_handler(handle);
        auto built = builder.build(test_context());
        if (!built) std::_Exit(99);
        auto gone = std::move(built).value();
        std::thread([&] { gone->emit("tick", Json{{"n", std::string(1 << 16, 'x')}}); }).join();
        gone.reset();
        // Whatever reuses the freed memory, the posted delivery finds it
        // only through a handle that knows the application has gone.
        std::vector<std::string> reuse(64, std::string(4096, '\xff'));
        for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
          g_main_context_iteration(nullptr, FALSE);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ExitTest, AFailingSetupHookIsFatal) {
  EXPECT_DEATH(run_app_with([](platform::App&) -> Result<void> { return fail("no window today"); }),
               "failed to run setup hook: no window today");
}

}  // namespace
}  // namespace orvane::e2e

namespace orvane::e2e {
namespace {

// The operations table declares every operation; the bodies that need a
// window live here. Each row must have exactly one body, and no body may lack
// a row.
TEST(Builtins, ImplementExactlyTheListedOperations) {
  auto checked = platform::Builtins::check();
  EXPECT_TRUE(checked) << checked.error();
}

}  // namespace
}  // namespace orvane::e2e
