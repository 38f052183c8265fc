/*
 * Checks, table by table, the decisions taken on an address: load it, give it to the desktop or
 * refuse it, which mail fields survive, how many hand-overs one press allows, how much is quoted
 * in the log and which host is named. Where a function takes a parsed address, the test parses the
 * text first and stops if that fails. Cases do not depend on each other; only the gate carries
 * state, from step to step within one case.
 */
#include "platform/navigation/navigation.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

using enum NavigationAction;
using enum RequestKind;

struct Case {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  RequestKind kind;
  const char* address;  // null: an address that does not parse
  UserGesture gesture;
  NavigationAction expected;
  // Rows that leave this out describe a window with nothing shown yet, where about:blank still
  // loads; with Document the same address is refused.
  ViewContent shown = ViewContent::Empty;
};

// Rows are best read against each other to see which input decides. An https address loads as a
// Navigation even without a gesture, goes to the desktop as a NewWindow with one, and is refused
// as a NewWindow without one.
const Case kCases[] = {
    // The window follows the web wherever it leads, sign-in hosts included.
    {"https_elsewhere", Navigation, "https://login.other.example/oauth?x=1", UserGesture::No, Load},
    {"http", Navigation, "http://127.0.0.1:8080/", UserGesture::Yes, Load},
    {"local_scheme", Navigation, "app://localhost/index.html", UserGesture::No, Load},
    {"about_blank", Navigation, "about:blank", UserGesture::No, Load},
    {"data", Navigation, "data:text/plain,hi", UserGesture::No, Load},
    {"blob", Navigation, "blob:https://panel.example/0f3c", UserGesture::No, Load},
    {"mailto_followed", Navigation, "mailto:a@b.example?subject=x", UserGesture::Yes, HandOver},
    {"mailto_by_script", Navigation, "mailto:a@b.example", UserGesture::No, Refuse},
    {"file", Navigation, "file:///etc/passwd", UserGesture::Yes, Refuse},
    {"custom_scheme", Navigation, "steam-like://run/1", UserGesture::Yes, Refuse},
    {"tel", Navigation, "tel:+123", UserGesture::Yes, Refuse},
    {"upper_case_scheme_parsed", Navigation, "MAILTO:a@b.example", UserGesture::Yes, HandOver},
    {"unparsable", Navigation, nullptr, UserGesture::Yes, Refuse},
    // Once a document is shown, no about: page replaces it, asked for or not.
    {"blank_over_document", Navigation, "about:blank", UserGesture::No, Refuse,
     ViewContent::Document},
    {"blank_clicked_over_document", Navigation, "about:blank", UserGesture::Yes, Refuse,
     ViewContent::Document},
    {"about_other_over_document", Navigation, "about:version", UserGesture::No, Refuse,
     ViewContent::Document},
    {"blank_with_query_over_document", Navigation, "about:blank?x#y", UserGesture::No, Refuse,
     ViewContent::Document},
    // Frames' inline documents (a top-level one is the engine's to refuse).
    {"srcdoc_frame", Navigation, "about:srcdoc", UserGesture::No, Load, ViewContent::Document},
    {"upper_case_about_over_document", Navigation, "ABOUT:BLANK", UserGesture::No, Refuse,
     ViewContent::Document},
    {"web_over_document", Navigation, "https://panel.example/next", UserGesture::No, Load,
     ViewContent::Document},
    {"data_over_document", Navigation, "data:text/html,x", UserGesture::No, Load,
     ViewContent::Document},
    // New windows: only what the user asked for, and only web and mail.
    {"new_https_clicked", NewWindow, "https://docs.example/page", UserGesture::Yes, HandOver},
    {"new_http_clicked", NewWindow, "http://docs.example/", UserGesture::Yes, HandOver},
    {"new_mailto_clicked", NewWindow, "mailto:a@b.example", UserGesture::Yes, HandOver},
    {"new_popup", NewWindow, "https://ads.example/", UserGesture::No, Refuse},
    {"new_file", NewWindow, "file:///home/u/.bashrc", UserGesture::Yes, Refuse},
    {"new_local_scheme", NewWindow, "app://localhost/index.html", UserGesture::Yes, Refuse},
    {"new_blank", NewWindow, "about:blank", UserGesture::Yes, Refuse},
    {"new_javascript", NewWindow, "javascript:alert(1)", UserGesture::Yes, Refuse},
    {"new_custom", NewWindow, "x-other://open", UserGesture::Yes, Refuse},
    {"new_unparsable", NewWindow, nullptr, UserGesture::Yes, Refuse},
};

class DecideNavigation : public ::testing::TestWithParam<Case> {};

TEST_P(DecideNavigation, Case) {
  const Case& c = GetParam();
  std::optional<url::Url> parsed;
  // A null address leaves `parsed` empty, so the decision gets a null pointer and has to refuse
  // it, even with a gesture.
  if (c.address) {
    auto result = url::parse(c.address);
    // Stops at a row whose text does not parse: only a null address is meant to reach the decision
    // as unparsable.
    ASSERT_TRUE(result) << c.address;
    parsed = std::move(result).value();
  }
  EXPECT_EQ(decide_navigation(c.kind, parsed ? &*parsed : nullptr, c.gesture, c.shown),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DecideNavigation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A field is kept when it has a value and its name, percent-decoded and without regard to case, is
// to, cc, bcc, subject or body. It then goes out as it came in: `%73ubject` is recognised as
// subject yet stays encoded. From `?subject&body=b&=x&&x-other=1` only `body=b` is left, since the
// bare name, the empty name, the empty field and the unknown field all go. When no field is left
// the `?` goes too, and a fragment is dropped.
TEST(MailAddressForDesktop, KeepsRecipientsAndMessageFieldsOnly) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=Hi%20there&body=x%26y",
       "mailto:a@b.example?subject=Hi%20there&body=x%26y"},
      {"mailto:a@b.example?attach=/home/u/.ssh/id_ed25519", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=s&attachment=%2Fetc%2Fshadow&body=b",
       "mailto:a@b.example?subject=s&body=b"},
      {"mailto:a@b.example?ATTACH=/x&Attach=/y&%61ttach=/z", "mailto:a@b.example"},
      {"mailto:a@b.example?To=c@d.example&CC=e@f.example&bcc=g@h.example&SUBJECT=x",
       "mailto:a@b.example?To=c@d.example&CC=e@f.example&bcc=g@h.example&SUBJECT=x"},
      {"mailto:a@b.example,c@d.example?cc=e@f.example",
       "mailto:a@b.example,c@d.example?cc=e@f.example"},
      {"mailto:?to=a@b.example", "mailto:?to=a@b.example"},
      {"mailto:a@b.example?subject&body=b&=x&&x-other=1", "mailto:a@b.example?body=b"},
      {"mailto:a@b.example?%73ubject=encoded%20name",
       "mailto:a@b.example?%73ubject=encoded%20name"},
      {"mailto:a@b.example?body=line1%0Aline2#fragment", "mailto:a@b.example?body=line1%0Aline2"},
  };
  for (const auto& c : cases) {
    auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed) << c.address;
    EXPECT_EQ(mail_address_for_desktop(*parsed), c.expected) << c.address;
  }
}

// A press is a single permit, not a count: pass() uses it up and answers false until the next
// press. In `iiipp` three presses come before two requests, and the answers are `yn`.
TEST(HandOverGate, LetsOneHandOverThroughPerUserInput) {
  // 'i': a real press the window saw; 'p': a request, then what it gives.
  const struct {
    const char* name;
    const char* steps;
    const char* passes;  // per 'p', in order: 'y' passed, 'n' refused
  } cases[] = {
      {"no_input_yet", "pp", "nn"},
      {"one_click_many_windows", "ipppppppppppppppppppp", "ynnnnnnnnnnnnnnnnnnn"},
      {"each_click_one", "ipipip", "yyy"},
      {"presses_do_not_add_up", "iiipp", "yn"},
      {"late_input", "ppip", "nny"},
  };
  for (const auto& c : cases) {
    // A new gate starts with no permit, which is why `pp` alone gives `nn`.
    HandOverGate gate;
    std::string got;
    for (const char* step = c.steps; *step; ++step) {
      if (*step == 'i')
        gate.note_user_input();
      else
        got += gate.pass() ? 'y' : 'n';
    }
    EXPECT_EQ(got, c.passes) << c.name;
  }
}

TEST(AddressForLog, QuotesOnlyTheStartOfALongAddress) {
  const std::string start = "https://example.test/?q=";
  // Filled up to exactly kLoggedAddressBytes, the longest address quoted whole. The sizes written
  // out below tie the test to a limit of 200: one byte more gives `201 bytes`.
  const std::string at_limit = start + std::string(kLoggedAddressBytes - start.size(), 'x');
  // A two-byte character across the limit is left out whole.
  const std::string split = std::string(kLoggedAddressBytes - 1, 'a') + "\xd8\xa7" + "bc";
  // The suffix gives the size of the whole address, not of the part left out: 24 bytes of start
  // and 200000 of filler make 200024. In the split case the two-byte character takes bytes 200 and
  // 201, so the quote ends after 199, and the size is 199 + 2 + 2 = 203.
  const struct {
    const char* name;
    std::string address;
    std::string logged;
  } cases[] = {
      {"short", start, start},
      {"at the limit", at_limit, at_limit},
      {"one over", at_limit + "y", at_limit + "... (201 bytes)"},
      {"200 kB", start + std::string(200000, 'L'),
       start + std::string(kLoggedAddressBytes - start.size(), 'L') + "... (200024 bytes)"},
      {"character across the limit", split,
       std::string(kLoggedAddressBytes - 1, 'a') + "... (203 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(address_for_log(c.address), c.logged) << c.name;
}

TEST(SiteAwayFromOwnPages, NamesTheHostOfAWebDocumentThatIsNotTheWindowsOwn) {
  struct Case {
    const char* address;
    // Passed in, not worked out from the address: sso.example names no site because the caller
    // says it is own.
    bool own;
    // The host alone, without its port. It is empty for schemes other than http and https, even
    // for a blob: address with a web address inside it.
    std::optional<std::string> site;
  } cases[] = {
      {"https://panel.example/app?x=1", true, std::nullopt},
      {"https://other.test/page", false, "other.test"},
      {"http://127.0.0.1:8080/x", false, "127.0.0.1"},
      {"https://xn--mgbh0fb.example/", false, "xn--mgbh0fb.example"},
      {"https://sso.example/login", true, std::nullopt},  // a sign-in host the rule admits
      {"app://localhost/index.html", true, std::nullopt},
      {"app://localhost/index.html", false, std::nullopt},
      {"about:blank", false, std::nullopt},
      {"data:text/html,hi", false, std::nullopt},
      {"blob:https://other.test/1234", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed) << c.address;
    EXPECT_EQ(site_away_from_own_pages(*parsed, c.own), c.site) << c.address;
  }
}

}  // namespace
}  // namespace orvane::platform
