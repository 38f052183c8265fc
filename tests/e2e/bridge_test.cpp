// The desktop bridge in the panel's page: window messages posted by page
// script, the native commands the bridge invokes for them, and what reaches a
// fake engine on PATH.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "platform/channel/host_events.h"
#include "speech/bridge_script.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/speech_e2e.h"

namespace orvane::e2e {
namespace {

using Argv = std::vector<std::string>;

// The engine is run twice for each spoken text: first with these arguments to cancel, then with
// the utterance. That is why the tests below count calls in steps of two, while a stop makes just
// this one call.
const Argv kCancel = {"-C"};

using platform::host_events::kRequest;
using platform::host_events::kResponse;

// Records what the page sees: every request the host API sends to native
// code and every answer (the bridge's invocations among them), pongs, every
// message's type, and unhandled rejections.
const std::string kRecorder = R"(
  window.desktopAtStart = typeof window.__ORVANE_DESKTOP__ + "/" + window.__ORVANE_DESKTOP__ +
      "/" + window.__ORVANE_DESKTOP_BRIDGE_INSTALLED__;
  window.hostRequests = [];
  window.hostAnswers = [];
  // A request is "id \0 count \0 command \0 'J' JSON"; the bridge's texts
  // are short, so nothing is lifted out of the JSON.
  document.addEventListener(")" +
                              std::string(kRequest) + R"(", (e) => {
    const [id, , cmd, body] = e.detail.split("\u0000");
    window.hostRequests.push({ id: Number(id), cmd: JSON.parse(cmd), args: JSON.parse(body.slice(1)) });
  }, true);
  document.addEventListener(")" +
                              std::string(kResponse) + R"(",
      (e) => window.hostAnswers.push(JSON.parse(e.detail)), true);
  window.pongs = [];
  window.messageTypes = [];
  window.addEventListener("message", (e) => {
    if (e.data && typeof e.data.type === "string") window.messageTypes.push(e.data.type);
    if (e.data && e.data.type === "orvane.tts.pong") {
      window.pongs.push({ data: e.data, origin: e.origin });
    }
  });
  window.unhandled = [];
  window.addEventListener("unhandledrejection", (e) => window.unhandled.push(String(e.reason)));
  // Resolves once every message posted before it has been dispatched.
  window.settle = () => new Promise((resolve) => {
    const token = "settle-" + Math.random();
    const seen = (e) => {
      if (e.data !== token) return;
      window.removeEventListener("message", seen);
      resolve();
    };
    window.addEventListener("message", seen);
    window.postMessage(token, "*");
  });
)";

// The recorder stands in the head, so its listeners are in place before the body's scripts and
// frames run. Its arrays belong to the document, so loading a page starts them empty.
std::string recording_page(std::string_view body = "") {
  return "<!doctype html><html><head><script>" + kRecorder + "</script></head><body>" +
         std::string(body) + "</body></html>";
}

// Posts `message` (JavaScript expression) from the page to its own window.
void post(std::string_view message) {
  // The argument is pasted in as source, so text must already be quoted as JavaScript. Posting
  // only queues the message: follow it with settle() or with a wait for its effect before checking
  // anything.
  js(main_window(), "window.postMessage(" + std::string(message) + ", '*'); return null;");
}

// Covers the delivery of messages posted so far, not the native work they set off. An answer or an
// engine call may still be on its way afterwards.
void settle() { js(main_window(), "await window.settle(); return null;"); }

Json host_commands() { return js(main_window(), "return window.hostRequests.map((r) => r.cmd);"); }

// Gives null when the document has sent no speak request yet.
Json last_speak_arguments() {
  return js(main_window(),
            "const speaks = window.hostRequests.filter((r) => r.cmd === 'tts_speak');"
            "return speaks.length ? speaks[speaks.length - 1].args : null;");
}

// Waits for exactly this count since the page was loaded. If more pongs than that have already
// arrived, it runs into the time limit and returns false.
bool wait_for_pongs(std::size_t count) {
  return spin_until(
      [&] { return run_js(main_window(), "return window.pongs.length;").value == count; }, 10s);
}

// Every test of this suite sees the engine, and the first probe of the
// process happens here, so the answer remembered for the process is true.
class Bridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_fakes = new FakePrograms;
    // An engine installed on the machine must never stand in for the fake.
    use_only_fakes_with_logging_which(*s_fakes);
  }
  static void TearDownTestSuite() {
    delete s_fakes;
    s_fakes = nullptr;
  }
  // The engine is added again each time because one test removes it. The fresh page matters as
  // much: the bridge keeps its probe answer in the document, so each test starts with a bridge
  // that has not asked yet, although the process already knows the answer.
  void SetUp() override {
    fakes().add("spd-say");
    fakes().clear_logs();
    load_page(main_window(), recording_page(), kPanel);
  }

  static FakePrograms& fakes() { return *s_fakes; }
  // Waits for `count` engine calls in all, and returns them.
  static Calls engine_calls(std::size_t count) { return wait_for_calls(fakes(), "spd-say", count); }
  // Posts a speak that must be said, and waits until it has been.
  static void speak_and_wait(const std::string& text) {
    // The log may already hold calls of this test, so the wait is for two more than before, the
    // cancel and the utterance.
    const std::size_t before = fakes().calls("spd-say").size();
    post("{ type: 'orvane.tts.speak', text: " + Json(text).dump() + " }");
    engine_calls(before + 2);
  }
  // After this the document holds a positive answer, so a stop is carried out and a speak is not
  // dropped. It waits for the first pong, so it has to come before any other ping of the document.
  static void answer_the_probe() {
    post("{ type: 'orvane.tts.ping' }");
    ASSERT_TRUE(wait_for_pongs(1));
  }

  static FakePrograms* s_fakes;
};

FakePrograms* Bridge::s_fakes = nullptr;

TEST_F(Bridge, SpeakForwardsTextLanguageAndRate) {
  // Each row follows one message through two stages: the arguments the bridge sends to the native
  // command, and the command line that command gives the engine. The bridge fills in defaults and
  // trims the text. The native side turns the rate into (rate - 1) * 100, so 2 gives 100, 0.5
  // gives -50 and 1 gives 0, and keeps the language up to its "-" or "_", so "en-US" and "en_GB"
  // both give "en". The "--" keeps a text with a leading hyphen from being read as an option.
  struct Case {
    const char* fields;  // besides the type
    Json arguments;      // of tts_speak
    Argv utterance;
  } cases[] = {
      {"text: 'salam', lang: 'en-US', rate: 2",
       {{"text", "salam"}, {"lang", "en-US"}, {"rate", 2}},
       {"-r", "100", "-l", "en", "--", "salam"}},
      {"text: 'salam'",
       {{"text", "salam"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "salam"}},
      {"text: 'salam', lang: ''",
       {{"text", "salam"}, {"lang", ""}, {"rate", 1}},
       {"-r", "0", "-l", "", "--", "salam"}},
      {"text: 'hallo', lang: 'de', rate: 0.5",
       {{"text", "hallo"}, {"lang", "de"}, {"rate", 0.5}},
       {"-r", "-50", "-l", "de", "--", "hallo"}},
      {"text: 'a', rate: 1.5",
       {{"text", "a"}, {"lang", "fa-IR"}, {"rate", 1.5}},
       {"-r", "50", "-l", "fa", "--", "a"}},
      // Out of range or not a number: normal speed.
      {"text: 'b', rate: 2.5",
       {{"text", "b"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "b"}},
      {"text: 'c', rate: 0",
       {{"text", "c"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "c"}},
      {"text: 'd', rate: -1",
       {{"text", "d"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "d"}},
      {"text: 'e', rate: '1.5'",
       {{"text", "e"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "e"}},
      {"text: 'f', rate: NaN",
       {{"text", "f"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "f"}},
      {"text: 'g', rate: Infinity",
       {{"text", "g"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "g"}},
      // A language that is no string: the default.
      {"text: 'h', lang: 5, rate: null",
       {{"text", "h"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "h"}},
      {"text: '  padded words \\n', lang: 'en_GB', extra: 1",
       {{"text", "padded words"}, {"lang", "en_GB"}, {"rate", 1}},
       {"-r", "0", "-l", "en", "--", "padded words"}},
      {"text: '-looks like an option'",
       {{"text", "-looks like an option"}, {"lang", "fa-IR"}, {"rate", 1}},
       {"-r", "0", "-l", "fa", "--", "-looks like an option"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    // Each case expects exactly its own two calls, so those of the case before have to go.
    fakes().clear_logs();
    post(std::string("{ type: 'orvane.tts.speak', ") + c.fields + " }");
    Calls calls = engine_calls(2);
    Argv utterance = c.utterance;
    // The cancel must come first; in the other order it would silence the text just handed over.
    EXPECT_EQ(calls, (Calls{kCancel, utterance}));
    EXPECT_EQ(last_speak_arguments(), c.arguments);
  }
  // One probe for the whole document.
  Json commands = host_commands();
  // The first speak set off the probe, and the later cases used the stored answer. The number of
  // speak requests equals the number of rows, so no message was sent twice or lost.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "tts_available"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "tts_speak"), std::ssize(cases));
  EXPECT_EQ(js(main_window(), "return window.unhandled;"), Json::array());
}

// The limit counts UTF-16 units, as JavaScript does, and the cut comes before the trimming. In the
// first case 2 blanks, 396 letters and 2 blanks fill the 400 units, and trimming leaves 396.
// Trimming first would have let two of the "y" through.
TEST_F(Bridge, LongTextsAreCutTo400UnitsThenTrimmed) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    const char* name;
    const char* text;  // JavaScript expression
    int units_sent;    // UTF-16 units of the text in the bridge's request
    std::string spoken;
  } cases[] = {
      {"450 units, blanks at the cut", "'  ' + 'x'.repeat(396) + '  ' + 'y'.repeat(50)", 396,
       std::string(396, 'x')},
      // The cut would split U+1F600: its first half goes too.
      {"a pair across the cut", "'a'.repeat(399) + '\\u{1F600}' + 'b'.repeat(50)", 399,
       std::string(399, 'a')},
      {"pairs that fit", "'\\u{1F600}'.repeat(200) + 'b'.repeat(50)", 400,
       [&] {
         // Built from UTF-8 bytes, the form in which the engine gets its arguments: 800 bytes for
         // the 400 units.
         std::string s;
         for (int i = 0; i < 200; ++i) s += emoji;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes().clear_logs();
    post(std::string("{ type: 'orvane.tts.speak', text: ") + c.text + " }");
    Calls calls = engine_calls(2);
    // Stops the test before the second call is read from a list that is too short.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (Argv{"-r", "0", "-l", "fa", "--", c.spoken}));
    // The length is taken in the page because only there is it counted in UTF-16 units; the spoken
    // text on this side is UTF-8.
    EXPECT_EQ(js(main_window(),
                 "const speaks = window.hostRequests.filter((r) => r.cmd === 'tts_speak');"
                 "return speaks[speaks.length - 1].args.text.length;"),
              c.units_sent);
  }
}

// The no-break space, the ideographic space and the byte order mark count as blanks, as they do
// for JavaScript's trim(). A text that is no string counts as nothing to say, and in the last
// message the cut leaves only blanks.
TEST_F(Bridge, ASpeakWithNothingToSayStartsNoProbe) {
  post("{ type: 'orvane.tts.speak', text: ' \\n\\t\\u00a0\\u3000\\ufeff ' }");
  post("{ type: 'orvane.tts.speak', text: '' }");
  post("{ type: 'orvane.tts.speak' }");
  post("{ type: 'orvane.tts.speak', text: 42, lang: 'en' }");
  post("{ type: 'orvane.tts.speak', text: ' '.repeat(400) + 'after the cut' }");
  settle();
  // Not even the probe was sent, so an empty speak costs no native call at all.
  EXPECT_EQ(host_commands(), Json::array());
  // A speak that must be heard shows that the bridge was listening all along. As messages arrive
  // in order, a wrongly accepted one would stand in the log before it.
  speak_and_wait("marker");
  EXPECT_EQ(fakes().calls("spd-say"), (Calls{kCancel, {"-r", "0", "-l", "fa", "--", "marker"}}));
  EXPECT_EQ(host_commands(), (Json{"tts_available", "tts_speak"}));
}

TEST_F(Bridge, StopCancelsOnlyOnceTheProbeHasSaidYes) {
  // No probe has been made in this document yet, so the stop is dropped, and it does not start a
  // probe either.
  post("{ type: 'orvane.tts.stop' }");
  settle();
  EXPECT_EQ(host_commands(), Json::array());
  EXPECT_TRUE(fakes().calls("spd-say").empty());

  answer_the_probe();
  post("{ type: 'orvane.tts.stop', extra: 'ignored' }");
  // A stop is one engine call, the cancel without an utterance.
  EXPECT_EQ(engine_calls(1), (Calls{kCancel}));
  EXPECT_EQ(host_commands(), (Json{"tts_available", "tts_stop"}));
  // The request carries no arguments, so the extra field of the message was not passed on.
  EXPECT_EQ(js(main_window(), "return window.hostRequests[1].args;"), Json::object());
}

TEST_F(Bridge, APingIsAnsweredByOnePongOnceTheProbeSaysYes) {
  post("{ type: 'orvane.tts.ping' }");
  ASSERT_TRUE(wait_for_pongs(1));
  // The wait ends with the first pong. Settling once more lets a second one, if it was posted,
  // arrive before the list is compared.
  settle();
  EXPECT_EQ(js(main_window(), "return window.pongs;"),
            Json::array(
                {{{"data", {{"type", "orvane.tts.pong"}}}, {"origin", "https://" + kPanelHost}}}));

  // The second is answered from the stored answer.
  post("{ type: 'orvane.tts.ping' }");
  ASSERT_TRUE(wait_for_pongs(2));
  settle();
  EXPECT_EQ(js(main_window(), "return window.pongs.length;"), 2);
  // Two pings, but one request: the second ping needed no native call.
  EXPECT_EQ(host_commands(), (Json::array({"tts_available"})));
  // No message answers anything but a ping.
  EXPECT_EQ(js(main_window(),
               "return window.messageTypes.filter((t) => t === 'orvane.tts.pong').length;"),
            2);
}

TEST_F(Bridge, ASpeakWhileTheFirstProbeIsPendingIsDropped) {
  // Both messages are posted by one script, so the speak is dispatched right behind the ping,
  // while the probe's answer is still outstanding.
  js(main_window(),
     "window.postMessage({ type: 'orvane.tts.ping' }, '*');"
     "window.postMessage({ type: 'orvane.tts.speak', text: 'too early' }, '*');"
     "return null;");
  ASSERT_TRUE(wait_for_pongs(1));
  speak_and_wait("marker");
  // Only the marker was said. The early text was dropped and not kept for the time after the
  // answer.
  EXPECT_EQ(fakes().calls("spd-say"), (Calls{kCancel, {"-r", "0", "-l", "fa", "--", "marker"}}));
}

TEST_F(Bridge, MessagesOfOtherTypesAreIgnored) {
  // With the answer stored, an accepted message would lead to an engine call at once, so the type
  // alone keeps these silent.
  answer_the_probe();
  fakes().clear_logs();
  // The type must be a primitive string equal to a known one. The String object and the array
  // would pass a loose comparison, since both convert to the right text, and the last two rows
  // have no type to read at all.
  const char* messages[] = {
      "{ type: 'orvane.ttsspeak', text: 'no dot' }",
      "{ type: 'orvane.tts', text: 'no dot' }",
      "{ type: 'orvane.ttsping' }",
      "{ type: 'x.orvane.tts.speak', text: 'not at the start' }",
      "{ type: ' orvane.tts.speak', text: 'not at the start' }",
      "{ type: 'ORVANE.TTS.SPEAK', text: 'other case' }",
      "{ type: 'orvane.tts.speak.now', text: 'longer type' }",
      "{ type: 'orvane.tts.pong', text: 'a pong' }",
      "{ type: new String('orvane.tts.speak'), text: 'a String object' }",
      "{ type: ['orvane.tts.speak'], text: 'an array' }",
      "'orvane.tts.speak'",
      "null",
  };
  for (const char* message : messages) post(message);
  settle();
  // The marker comes after all the ignored messages, so the exact log shows that none of them was
  // spoken.
  speak_and_wait("marker");
  EXPECT_EQ(fakes().calls("spd-say"), (Calls{kCancel, {"-r", "0", "-l", "fa", "--", "marker"}}));
  EXPECT_EQ(host_commands(), (Json{"tts_available", "tts_speak"}));
  // The probe's pong, and the pong posted above; "orvane.ttsping" had none.
  EXPECT_EQ(js(main_window(), "return window.pongs.map((p) => p.data);"),
            Json::array({{{"type", "orvane.tts.pong"}},
                         {{"type", "orvane.tts.pong"}, {"text", "a pong"}}}));
}

TEST_F(Bridge, OnlyMessagesFromTrustedHostNamesAreHeard) {
  answer_the_probe();
  fakes().clear_logs();
  // A message event's origin cannot be forged by posting, so these are
  // dispatched as the browser would deliver them from each sender.
  auto dispatch_from = [](const std::string& origin, const std::string& text) {
    js(main_window(),
       "window.dispatchEvent(new MessageEvent('message', { data: { type: "
       "'orvane.tts.speak', text: " +
           Json(text).dump() + " }, origin: " + Json(origin).dump() + " })); return null;");
  };
  std::string upper_domain = kServiceDomain;
  // The cast to unsigned char is needed because toupper() is undefined for negative values, which
  // a plain char may have.
  for (char& c : upper_domain) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Near misses again: the domain continued into a longer name, without the dot before it, or with
  // a dot behind it; a name that merely begins with localhost; other loopback addresses; the
  // opaque origin "null"; an empty one; and the bare name without a scheme.
  const std::string untrusted[] = {
      "https://other.example",
      "https://" + kServiceDomain + ".attacker.example",
      "https://evil" + kServiceDomain,
      "https://" + kServiceDomain + ".",
      "https://localhost.example",
      "https://127.0.0.2",
      "https://[::1]",
      "null",
      "",
      kServiceDomain,
  };
  for (const std::string& origin : untrusted) dispatch_from(origin, "from " + origin);
  // The host name alone decides, in any case of letters, whatever the scheme and port. This is
  // wider than the permission tables, which refuse port 8443 and the domain without a label; here
  // both are heard, because the page that invokes the command is still the panel.
  const std::string trusted[] = {
      "https://x." + kServiceDomain + ":8443",
      "http://localhost:1234",
      "https://" + kServiceDomain,
      "http://127.0.0.1:9",
      "wss://a.b." + kServiceDomain,
      "https://Sub." + upper_domain,
      "https://" + kPanelHost,
  };
  Calls expected;
  for (const std::string& origin : trusted) {
    SCOPED_TRACE(origin);
    const std::size_t before = fakes().calls("spd-say").size();
    dispatch_from(origin, "from " + origin);
    // Waiting for each pair before the next message fixes the order of the log, which is compared
    // as one list at the end.
    engine_calls(before + 2);
    expected.push_back(kCancel);
    expected.push_back({"-r", "0", "-l", "fa", "--", "from " + origin});
  }
  // The untrusted messages were dispatched first, so a text of theirs would show up in this list
  // as an extra pair.
  EXPECT_EQ(fakes().calls("spd-say"), expected);
}

TEST_F(Bridge, FramesAreHeardByTheirOrigin) {
  // Each frame forwards what the top document hands it to its parent, and
  // reports a pong that reaches it.
  const std::string frame_script =
      "<script>onmessage = (e) => {"
      " if (e.data && e.data.forward) parent.postMessage(e.data.forward, '*');"
      " else if (e.data && e.data.type === 'orvane.tts.pong') parent.postMessage({ pongIn: "
      "name }, '*'); };"
      " parent.postMessage({ frameReady: name }, '*');</script>";
  // The frame script is placed inside a double-quoted srcdoc attribute, so it must not contain a
  // double quote itself. The sandbox without allow-same-origin gives the first frame an opaque
  // origin, while the second shares the panel's. Inside a frame, `name` is the name given to its
  // element.
  const std::string body =
      "<script>window.framesReady = []; window.pongsIn = [];"
      " addEventListener('message', (e) => {"
      "  if (e.data && e.data.frameReady) framesReady.push(e.data.frameReady);"
      "  if (e.data && e.data.pongIn) pongsIn.push(e.data.pongIn); });</script>"
      "<iframe name=opaque sandbox=allow-scripts srcdoc=\"" +
      frame_script +
      "\"></iframe>"
      "<iframe name=same srcdoc=\"" +
      frame_script + "\"></iframe>";
  load_page(main_window(), recording_page(body), kPanel);
  // A message forwarded before a frame has set its handler would be lost, so both must have
  // reported first.
  ASSERT_TRUE(spin_until(
      [] { return run_js(main_window(), "return window.framesReady.length;").value == 2; }));
  answer_the_probe();
  fakes().clear_logs();
  // The message takes a detour through the frame because the browser stamps an event with the
  // origin of the window whose script posted it. Posted directly, it would carry the origin of the
  // top document.
  auto forward = [](const char* frame, const std::string& message) {
    js(main_window(), std::string("frames['") + frame + "'].postMessage({ forward: " + message +
                          " }, '*'); return null;");
  };
  // An opaque origin ("null") is not trusted while the document's own is not.
  forward("opaque", "{ type: 'orvane.tts.speak', text: 'from the sandbox' }");
  forward("opaque", "{ type: 'orvane.tts.ping' }");
  forward("same", "{ type: 'orvane.tts.ping' }");
  // The opaque frame's ping went out first. If it were answered as well, the count would pass one
  // or the list compared at the end would name that frame.
  ASSERT_TRUE(
      spin_until([] { return run_js(main_window(), "return window.pongsIn.length;").value == 1; }));
  forward("same", "{ type: 'orvane.tts.speak', text: 'from the same origin' }");
  Calls calls = engine_calls(2);
  // Gives a late message from the frames time to be recorded before the two comparisons.
  settle();
  EXPECT_EQ(calls, (Calls{kCancel, {"-r", "0", "-l", "fa", "--", "from the same origin"}}));
  EXPECT_EQ(js(main_window(), "return window.pongsIn;"), Json::array({"same"}));
}

TEST_F(Bridge, RunningTheScriptAgainKeepsOneListenerAndItsState) {
  answer_the_probe();
  fakes().clear_logs();
  // Runs the bridge's source a second time in the same document, where its mark is already set.
  js(main_window(), std::string(desktop_bridge_js) + "\nreturn null;");
  EXPECT_EQ(js(main_window(),
               "return [window.__ORVANE_DESKTOP__, "
               "window.__ORVANE_DESKTOP_BRIDGE_INSTALLED__];"),
            (Json{true, true}));

  // A second listener would send each speak twice, which would show as extra calls beside these
  // two pairs.
  speak_and_wait("once");
  speak_and_wait("marker");
  EXPECT_EQ(fakes().calls("spd-say"), (Calls{kCancel,
                                             {"-r", "0", "-l", "fa", "--", "once"},
                                             kCancel,
                                             {"-r", "0", "-l", "fa", "--", "marker"}}));
  // The answer was kept: a stop cancels at once, with no second probe.
  post("{ type: 'orvane.tts.stop' }");
  // The two speaks made four calls, so the stop's cancel is the fifth.
  EXPECT_EQ(engine_calls(5).size(), 5u);
  EXPECT_EQ(host_commands(), (Json{"tts_available", "tts_speak", "tts_speak", "tts_stop"}));
}

TEST_F(Bridge, MarksTheTopDocumentBeforeItsScriptsAndNoFrame) {
  // The frame has the origin of its parent, so its script can write what it saw straight into the
  // parent's window.
  const std::string body =
      "<iframe id=plain srcdoc=\"<script>parent.frameSaw = typeof window.__ORVANE_DESKTOP__ + '/' "
      "+ typeof window.__ORVANE_DESKTOP_BRIDGE_INSTALLED__;</script>\"></iframe>";
  load_page(main_window(), recording_page(body), kPanel);
  // The value is null until the frame's script has run, so the wait is for a string.
  ASSERT_TRUE(spin_until(
      [] { return run_js(main_window(), "return window.frameSaw || null;").value.is_string(); }));
  // The recorder noted this in the head of the page, so the marks were there before the page's
  // first script.
  EXPECT_EQ(js(main_window(), "return window.desktopAtStart;"), "boolean/true/true");
  EXPECT_EQ(js(main_window(), "return window.frameSaw;"), "undefined/undefined");
  // Nothing else of the bridge reaches the page's global scope: the top
  // window's own names, less a bare frame's, the recorder's and the frame's
  // index, are the two marks and the host API.
  Json extra = js(main_window(),
                  "const frameNames = new Set(Object.getOwnPropertyNames("
                  "document.getElementById('plain').contentWindow));"
                  "const mine = new Set(['desktopAtStart', 'hostRequests', 'hostAnswers', "
                  "'pongs', 'messageTypes', 'unhandled', 'settle', 'frameSaw']);"
                  "return Object.getOwnPropertyNames(window)"
                  ".filter((n) => !frameNames.has(n) && !mine.has(n) && n !== '0').sort();");
  // The page sorts by code unit, in which "B" comes before "_", so the longer mark is the first of
  // the two.
  EXPECT_EQ(extra,
            (Json{"__ORVANE_DESKTOP_BRIDGE_INSTALLED__", "__ORVANE_DESKTOP__", "__ORVANE_HOST__"}));
}

TEST_F(Bridge, FailuresOfSpeakAndStopStaySilent) {
  // The probe must say yes while the engine is still there. Without a stored yes the bridge would
  // drop both messages, and no failure would arise.
  answer_the_probe();
  fakes().remove("spd-say");
  post("{ type: 'orvane.tts.speak', text: 'nobody says this' }");
  post("{ type: 'orvane.tts.stop' }");
  // The speak's rejection has reached the page once its answer is in.
  ASSERT_TRUE(spin_until([] {
    return run_js(main_window(),
                  "return window.hostAnswers.some((a) => !a.ok && a.value === 'no tts "
                  "backend');")
               .value == true;
  }));
  // A rejection of our own that nobody handles shows when the bridge's
  // would have shown.
  js(main_window(), "Promise.reject('control'); return null;");
  // Once the control has been reported, an unhandled rejection of the bridge, which happened
  // earlier, would be in the list too. An empty list alone could also mean that the report had not
  // come yet.
  ASSERT_TRUE(spin_until(
      [] { return run_js(main_window(), "return window.unhandled.length;").value != 0; }));
  settle();
  EXPECT_EQ(js(main_window(), "return window.unhandled;"), Json::array({"control"}));
  // The one pong is from the probe at the start; a failed speak or stop sends the page nothing.
  EXPECT_EQ(js(main_window(), "return window.pongs.length;"), 1);
  EXPECT_TRUE(fakes().calls("spd-say").empty());
}

// Without an engine in a fresh process, where the bridge's probe is the
// first to ask: the answer it gets is remembered for the process.
class BridgeWithoutEngineDeathTest : public ::testing::Test {
 protected:
  // In this style the child runs the test program anew and does not continue a fork of this
  // process, so it starts without the answer the other tests have already made the process
  // remember.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Waits until the page has an answer to its `count`th tts_available.
bool wait_for_probe_answers(std::size_t count) {
  // An answer carries only the id of its request, so the ids of the probes are collected first and
  // the answers matched against them.
  return spin_until([&] {
    return run_js(main_window(),
                  "const ids = window.hostRequests.filter((r) => r.cmd === 'tts_available')"
                  ".map((r) => r.id);"
                  "return window.hostAnswers.filter((a) => ids.includes(a.id)).length;")
               .value == count;
  });
}

// Runs in the child process of the death test. A failed gtest expectation there would not reach
// the parent by itself, so the findings are gathered in `check`, and the exit code carries the
// verdict. Two documents are loaded in turn, to tell what a document remembers from what the
// process remembers.
[[noreturn]] void check_the_bridge_stays_silent_without_an_engine() {
  FreshProcessChecks check;
  load_page(main_window(), recording_page(), kPanel);
  {
    // The inner scope is needed because finish() does not return, so a local of the function
    // itself would never be destroyed.
    FakePrograms fakes;
    use_only_fakes_with_logging_which(fakes);
    auto page = [](const std::string& body) { return run_js(main_window(), body).value; };
    auto post_and_settle = [&](const std::string& message) {
      page("window.postMessage(" + message + ", '*'); await window.settle(); return null;");
    };

    post_and_settle("{ type: 'orvane.tts.ping' }");
    check.expect(wait_for_probe_answers(1), "the probe is answered");
    // Having no engine is a successful answer with the value false, not an error.
    check.expect_eq(
        page("return window.hostAnswers[0];"),
        Json{{"id", page("return window.hostRequests[0].id;")}, {"ok", true}, {"value", false}},
        "the probe's answer");
    // A pong would be posted only when the answer arrives, which can be after the first settling.
    // This second round lets it be delivered before the pongs are counted.
    page("await window.settle(); return null;");
    check.expect_eq(page("return window.pongs.length;"), 0, "pongs without an engine");
    post_and_settle("{ type: 'orvane.tts.speak', text: 'salam' }");
    post_and_settle("{ type: 'orvane.tts.stop' }");

    // Installed now: this document keeps its answer, and a new one is told
    // what the process found first.
    fakes.add("spd-say");
    post_and_settle("{ type: 'orvane.tts.ping' }");
    post_and_settle("{ type: 'orvane.tts.speak', text: 'salam' }");
    // The engine is there now, but the stored no still holds: neither the second ping nor the
    // speaks and the stop led to a request.
    check.expect_eq(page("return window.hostRequests.map((r) => r.cmd);"),
                    Json::array({"tts_available"}), "commands of the first document");
    // The new document has no stored answer and so probes again, but the native side replies with
    // what it found the first time.
    load_page(main_window(), recording_page(), kPanel);
    post_and_settle("{ type: 'orvane.tts.ping' }");
    check.expect(wait_for_probe_answers(1), "the second document's probe is answered");
    page("await window.settle(); return null;");
    post_and_settle("{ type: 'orvane.tts.speak', text: 'salam' }");
    check.expect_eq(page("return window.pongs.length;"), 0, "pongs in the second document");
    check.expect_eq(page("return window.hostRequests.map((r) => r.cmd);"),
                    Json::array({"tts_available"}), "commands of the second document");
    // The search for the engine ran once for two probes from two documents, which shows that the
    // answer is kept by the process and not looked up again.
    check.expect_eq(Json(fakes.calls("which")), Json(Calls{{"spd-say"}}), "probes");
    check.expect(fakes.calls("spd-say").empty(), "no engine call");
  }  // The fakes go before the process ends.
  check.finish();
}

TEST_F(BridgeWithoutEngineDeathTest, NoPongAndNoSpeechForTheLifeOfTheProcess) {
  EXPECT_EXIT(check_the_bridge_stays_silent_without_an_engine(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::e2e
