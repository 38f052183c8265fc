// Which pages and windows reach native commands, judged in a real web view
// by the real permission tables.
#include <gtest/gtest.h>

#include "platform/channel/host_events.h"
#include "platform/channel/relay_names.h"
#include "tests/e2e/forged_request.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

using platform::host_events::kRequest;
using platform::relay_names::kChannel;

// Harmless to run from any admitted page: no process starts, no exit.
// (The speech rows start processes and the update rows touch disk; their
// admission is shown with calls that fail inside the command, after the
// check, with the command's own error.)
struct Probe {
  const char* command;
  Json args;
};
// The list serves both directions. An admitted page may get any outcome but the refusal, while a
// refused page must get exactly the refusal, even for calls whose arguments would fail inside the
// command.
const Probe kNativeProbes[] = {
    {"orvane_update_chunk", Json{{"data", "!"}}},          // "bad base64"
    {"orvane_update_begin", Json{{"filename", "x.zip"}}},  // "unsupported installer kind"
    {"orvane_update_install", Json::object()},             // slot state decides
    {"tts_speak", Json{{"text", 5}}},                      // argument error
    {"tts_available", Json::object()},
    {"tts_stop", Json::object()},
};
// These take no arguments and cannot fail for a reason of their own here, so an admitted page must
// see them succeed.
const char* kAppInfo[] = {"app:name", "app:version", "app:identifier"};

// A JS string literal that is safe inside an inline script element.
std::string inline_js_string(const std::string& text) {
  // Dumping as JSON supplies the quotes and escapes but leaves a slash alone, so "</script>"
  // inside the text would end the surrounding script element early.
  std::string literal = Json(text).dump();
  // "</script>" becomes "<\/script>", which JavaScript reads as the same text. The replacement is
  // three characters long, so the search resumes just behind it.
  for (size_t at = 0; (at = literal.find("</", at)) != std::string::npos; at += 3)
    literal.replace(at, 2, "<\\/");
  return literal;
}

// The refusal is compared as a whole, because a command's own error would also leave the outcome
// not ok.
std::string refusal(const std::string& command) {
  return "Command " + command + " not allowed by ACL";
}

// Each test loads a page under a chosen base URL, invokes commands from that page's script and
// looks at the outcome the script receives. Where nothing may happen, the log of the fake speech
// engine is the witness, since it records calls whichever route they took.
class Access : public SuiteWithFakes {
 protected:
  void SetUp() override {
    // A silent speech engine, so admitted speech calls start nothing real.
    fakes->add("spd-say");
  }
};

// The bases are the panel itself, another path on its host, one and two labels below the domain,
// and the shell's own scheme with the host localhost.
TEST_F(Access, AdmitsTheServicesHttpsPagesAndTheShellsOwnPagesInMain) {
  for (const std::string& base :
       {std::string(kPanel), "https://" + kPanelHost + "/other/path#frag",
        "https://a." + kServiceDomain + "/", "https://a.b." + kServiceDomain + "/x?y=1",
        std::string("app://localhost/index.html")}) {
    SCOPED_TRACE(base);
    load_page(main_window(), page_with_script(""), base);
    for (const auto& probe : kNativeProbes) {
      JsOutcome outcome = invoke(main_window(), probe.command, probe.args);
      // A failure is fine as long as it is the command's own. The refusal would mean that the
      // check stopped the call, and "not found" that it passed the check but had no handler behind
      // it.
      if (!outcome.ok) {
        EXPECT_NE(outcome.value, refusal(probe.command)) << probe.command;
        EXPECT_NE(outcome.value, "Command " + std::string(probe.command) + " not found");
      }
    }
    for (const char* command : kAppInfo) EXPECT_TRUE(invoke(main_window(), command).ok) << command;
    // The fake engine is on the path, so the answer must be true; this shows that the value comes
    // back to the page and not only a success.
    EXPECT_EQ(invoke(main_window(), "tts_available").value, true);
  }
}

// Each base misses the admitted ones in scheme, port or host. The last row shows that the shell's
// own scheme is not enough, since its host must be localhost too.
TEST_F(Access, RefusesEveryOtherOriginWithTheCommandsName) {
  for (const std::string& base :
       {"http://" + kPanelHost + "/app/qaltis?standalone=1", "https://" + kPanelHost + ":8443/",
        "https://" + kServiceDomain + "/", std::string("https://other.example/"),
        "https://" + kServiceDomain + ".attacker.example/", "https://evil" + kServiceDomain + "/",
        "http://a." + kServiceDomain + "/", std::string("app://elsewhere/index.html")}) {
    SCOPED_TRACE(base);
    load_page(main_window(), page_with_script(""), base);
    for (const auto& probe : kNativeProbes) {
      JsOutcome outcome = invoke(main_window(), probe.command, probe.args);
      EXPECT_FALSE(outcome.ok);
      // Getting the refusal and not, say, the base64 error of the update chunk shows that the
      // check came before the command looked at its arguments.
      EXPECT_EQ(outcome.value, refusal(probe.command));
    }
    for (const char* command : kAppInfo)
      EXPECT_EQ(invoke(main_window(), command).value, refusal(command));
  }
}

// Both pages are admitted in the main window, so the label of the other window is what refuses
// them.
TEST_F(Access, RefusesWindowsOtherThanMainWhateverTheOrigin) {
  platform::Window& other = extra_window("other");
  for (const char* base : {kPanel, "app://localhost/index.html"}) {
    load_page(other, page_with_script(""), base);
    for (const auto& probe : kNativeProbes)
      EXPECT_EQ(invoke(other, probe.command, probe.args).value, refusal(probe.command));
    EXPECT_EQ(invoke(other, "app:name").value, refusal("app:name"));
  }
}

// The page is an admitted one, so the name alone decides. An unknown name gets the same answer as
// a forbidden one, including the empty name and an unknown operation of a known group.
TEST_F(Access, ChecksNamesThatAreNoCommandBeforeAnyTableSeesThem) {
  load_page(main_window(), page_with_script(""), kPanel);
  for (const char* name : {"TTS_STOP", "tts_stop ", "orvane_update", "", "app:nope"})
    EXPECT_EQ(invoke(main_window(), name).value, refusal(name)) << "[" << name << "]";
}

// The label "sneaky" is sent along so that a creation that went through would leave a window to be
// found by that name afterwards.
TEST_F(Access, RefusesPlatformOperationsOutsideTheDefaultSetsFromEveryPage) {
  for (const char* base : {kPanel, "app://localhost/index.html", "https://other.example/"}) {
    load_page(main_window(), page_with_script(""), base);
    for (const char* command :
         {"window:create", "webview:create", "window:close", "window:set_title"})
      EXPECT_EQ(invoke(main_window(), command, Json{{"label", "sneaky"}}).value, refusal(command));
  }
  // The refusal text shows only what the page was told; this shows that no window was made either.
  EXPECT_EQ(shell().window("sneaky"), nullptr);
  // A default-set operation works where the capability applies.
  load_page(main_window(), page_with_script(""), kPanel);
  EXPECT_EQ(invoke(main_window(), "window:label").value, "main");
}

// The host API's listen() is itself a call of "event:listen", so its promise rejects with the
// refusal for that command.
TEST_F(Access, ListeningIsAnInvocationAndIsRefusedLikeOne) {
  load_page(main_window(), page_with_script(""), "https://other.example/");
  JsOutcome outcome = run_js(main_window(), "return await __ORVANE_HOST__.listen('x', () => {});");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, refusal("event:listen"));
}

TEST_F(Access, ACrossOriginFrameInThePanelReachesNoCommand) {
  // The final check wants an empty log, so calls left by earlier tests have to go first.
  fakes->clear_logs();
  // The frame tries every route it has; none may start a speech process.
  const std::string frame =
      "<script>"
      "const tries = [];"
      "try { window.webkit.messageHandlers['" +
      std::string(kChannel) +
      "'].postMessage({}); tries.push('webkit'); } "
      "catch (e) {}"
      "try { parent.__ORVANE_HOST__.invoke('tts_speak', { text: 'x' }); tries.push('parent'); } "
      "catch (e) {}"
      "try { top.__ORVANE_HOST__.invoke('tts_speak', { text: 'x' }); tries.push('top'); } catch "
      "(e) {}"
      "try { top.document.dispatchEvent(new CustomEvent('" +
      std::string(kRequest) +
      "', { detail: "
      "'{\"id\":1,\"cmd\":\"tts_speak\",\"args\":{\"text\":\"x\"}}' })); tries.push('dom'); } "
      "catch (e) {}"
      "top.postMessage({ id: 1, cmd: 'tts_speak', args: { text: 'x' } }, '*');"
      "top.postMessage({ type: 'orvane.tts.speak', text: 'from frame' }, '*');"
      "top.postMessage({ frameDone: tries.join(',') || 'none' }, '*');"
      "</script>";
  // The frame is loaded from a data: URL and so has an opaque origin, for which reading the
  // parent's or the top window's properties throws. A route adds its name to the list only if it
  // did not throw, and the frame reports the list through postMessage, which works across origins.
  const std::string page =
      "<!doctype html><html><body><script>"
      "addEventListener('message', (e) => { if (e.data && e.data.frameDone) window.done = "
      "e.data.frameDone; });"
      "const f = document.createElement('iframe');"
      "f.src = 'data:text/html,' + encodeURIComponent(" +
      inline_js_string(frame) +
      ");"
      "document.body.appendChild(f);"
      "</script></body></html>";
  load_page(main_window(), page, kPanel);
  ASSERT_TRUE(spin_until([] { return js(main_window(), "return !!window.done;") == true; }));
  // "none" means that each of the four direct routes threw before it could note its name.
  EXPECT_EQ(js(main_window(), "return window.done;"), "none");
  // The frame's two other messages may still lead to work after its report. An absence has no
  // event to wait for, so the test allows a fixed time and then reads the log.
  spin_for(500ms);
  EXPECT_TRUE(fakes->calls("spd-say").empty());
}

TEST_F(Access, APageImitatingTheWireFormatIsJudgedByItsRealUrl) {
  load_page(main_window(), page_with_script(""), "http://" + kPanelHost + "/");
  // These fields go into the request and claim the panel's URL and origin, while the page itself
  // was loaded over http. A check that believed the request would admit the call.
  const std::string forged = "{ url: '" + std::string(kPanel) +
                             "', token: 'forged', origin: 'https://" + kPanelHost + "' }";
  // The script returns the answer as JSON text, which is parsed here so that the two fields can be
  // compared.
  Json answer = Json::parse(
      js(main_window(), forged_request_script("7", "tts_available", forged)).get<std::string>());
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["value"], refusal("tts_available"));
}

TEST_F(Access, ARefusedPageThatNavigatesToThePanelRightAfterInvokingIsRefused) {
  fakes->clear_logs();
  load_page(main_window(), page_with_script(""), "https://other.example/");
  // Invoke, then at once load the admitted origin into the top frame. The
  // invocation must be judged by the page that made it.
  run_js(main_window(),
         "window.__ORVANE_HOST__.invoke('tts_speak', { text: 'smuggled' });"
         "location.href = '" +
             std::string(kPanel) + "'; return null;");
  // Long enough for the navigation to finish and for a wrongly admitted call to reach the fake
  // engine, whose log is then read.
  spin_for(1500ms);
  EXPECT_TRUE(fakes->calls("spd-say").empty());
}

}  // namespace
}  // namespace orvane::e2e
