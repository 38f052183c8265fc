// The resolution of manifests and capabilities into tables, and the
// decision over them, on small fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/permissions/acl.h"
#include "platform/url/url.h"

namespace {

using orvane::platform::AccessTable;
using orvane::platform::Caller;
using orvane::platform::Capability;
using orvane::platform::Manifest;
using orvane::platform::RemotePattern;

// Each permission lists the commands it allows, then those it denies. Sets name permissions or
// other sets: `all` leads through `pings` to allow-ping, and directly to allow-pong, so it grants
// both commands.
Manifest fixture_manifest() {
  Manifest m;
  m.permissions = {
      {"allow-ping", {"ping"}, {}},
      {"deny-ping", {}, {"ping"}},
      {"allow-pong", {"pong"}, {}},
      {"allow-both", {"ping", "pong"}, {}},
  };
  m.sets = {{"pings", {"allow-ping"}}, {"all", {"pings", "allow-pong"}}};
  return m;
}

// The starting point the tests vary: window `main`, local pages and two remote patterns. Only the
// permissions are passed in; a test changes the other fields before resolving.
Capability capability(std::vector<std::string> permissions) {
  Capability c;
  c.identifier = "fixture";
  c.windows = {"main"};
  c.local = true;
  c.remote_urls = {"https://one.example", "https://*.two.example"};
  c.permissions = std::move(permissions);
  return c;
}

// Only for addresses known to parse, as the result is dereferenced without a check.
orvane::url::Url url(std::string_view text) { return *orvane::url::parse(text); }

// The caller keeps a pointer to `u`, so `u` has to outlive it; the tests hold the page in a local
// variable for that.
Caller remote_caller(std::string_view window, const orvane::url::Url& u) {
  return Caller{window, false, &u};
}

Caller local_caller(std::string_view window) { return Caller{window, true, nullptr}; }

// A failed resolve is reported here and gives an empty table, so the test goes on without
// dereferencing a failed result.
AccessTable resolved(const std::vector<Capability>& capabilities) {
  auto table = AccessTable::resolve({fixture_manifest()}, capabilities);
  EXPECT_TRUE(table.ok()) << table.error();
  return table.ok() ? std::move(*table) : AccessTable();
}

TEST(AccessTableResolve, RefusesWhatDoesNotResolve) {
  struct Case {
    std::vector<Manifest> manifests;
    Capability capability;
    const char* message_part;
  };
  Manifest duplicate = fixture_manifest();
  // Permissions and sets share one space of names: a set called allow-pong collides with the
  // permission of that name, even though the set is empty.
  duplicate.sets.push_back({"allow-pong", {}});
  Manifest cycle;
  // Each set contains the other, so following them would never end; the resolve has to give up at
  // some depth and report it.
  cycle.sets = {{"a", {"b"}}, {"b", {"a"}}};
  Capability bad_pattern = capability({"allow-ping"});
  bad_pattern.remote_urls = {"https://(bad).example"};
  Capability relative_pattern = capability({"allow-ping"});
  // A path with no scheme or host is refused rather than matched against some base address.
  relative_pattern.remote_urls = {"/app/*"};
  Capability cyclic = capability({"a"});
  cyclic.remote_urls.clear();
  const Case cases[] = {
      {{fixture_manifest()},
       capability({"allow-ping", "allow-pnog"}),
       "capability `fixture`: unknown permission `allow-pnog`"},
      {{duplicate}, capability({"allow-ping"}), "`allow-pong` is defined twice"},
      {{fixture_manifest(), fixture_manifest()}, capability({"allow-ping"}), "defined twice"},
      {{fixture_manifest()}, bad_pattern, "capability `fixture`: invalid remote URL pattern"},
      {{fixture_manifest()}, relative_pattern, "names no protocol"},
      {{cycle}, cyclic, "nests too deeply"},
  };
  for (const Case& c : cases) {
    auto table = AccessTable::resolve(c.manifests, {c.capability});
    ASSERT_FALSE(table.ok()) << c.message_part;
    EXPECT_NE(table.error().find(c.message_part), std::string::npos) << table.error();
  }
}

TEST(AccessTableResolve, EntriesAreLocalThenEachRemotePatternInOrder) {
  // Both names lead to ping and to pong, so each command is reached twice through the same
  // capability.
  const AccessTable table = resolved({capability({"all", "allow-both"})});
  ASSERT_EQ(table.allowed().size(), 2u);
  for (const char* command : {"ping", "pong"}) {
    const auto& entries = table.allowed().at(command);
    // Granted twice ("all" and "allow-both"), listed once.
    ASSERT_EQ(entries.size(), 3u) << command;
    EXPECT_TRUE(entries[0].is_local());
    EXPECT_EQ(entries[1].remote->pattern_string(), "https://one.example");
    EXPECT_EQ(entries[2].remote->pattern_string(), "https://*.two.example");
    for (const auto& entry : entries) {
      EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
      EXPECT_TRUE(entry.webviews.empty());
    }
  }
  // The manifest defines deny-ping, but a denial takes effect only once a capability names it.
  EXPECT_TRUE(table.denied().empty());
}

TEST(AccessTableCheck, DenyOutranksAllow) {
  // One capability both allows and denies ping, so both entries match the same caller and the
  // denial has to win. The check on pong shows that a denial reaches only its own command.
  const AccessTable table = resolved({capability({"allow-ping", "allow-pong", "deny-ping"})});
  const auto page = url("https://one.example/");
  auto ping = table.check("ping", remote_caller("main", page));
  ASSERT_FALSE(ping.ok());
  EXPECT_EQ(ping.error(), "Command ping not allowed by ACL");
  EXPECT_TRUE(table.check("pong", remote_caller("main", page)).ok());
}

TEST(AccessTableCheck, DenyAppliesOnlyWhereItsCapabilityMatches) {
  Capability allow = capability({"allow-ping"});
  Capability deny_elsewhere = capability({"deny-ping"});
  deny_elsewhere.identifier = "elsewhere";
  deny_elsewhere.windows = {"other"};
  deny_elsewhere.local = false;
  deny_elsewhere.remote_urls = {"https://one.example"};
  const AccessTable table = resolved({allow, deny_elsewhere});
  const auto page = url("https://one.example/x");
  // The denial's pattern matches this page, but its window list does not hold `main`, so the grant
  // stands.
  EXPECT_TRUE(table.check("ping", remote_caller("main", page)).ok());
  EXPECT_FALSE(table.check("ping", remote_caller("other", page)).ok());
}

TEST(AccessTableCheck, ContextMustMatchTheOrigin) {
  Capability remote_only = capability({"allow-ping"});
  // One capability serves remote pages only and the other local pages only, each with its own
  // command. Window and command fit in the crossed checks below, so those refusals come from the
  // origin alone.
  remote_only.local = false;
  Capability local_only = capability({"allow-pong"});
  local_only.identifier = "local";
  local_only.remote_urls.clear();
  const AccessTable table = resolved({remote_only, local_only});
  const auto page = url("https://one.example/");
  EXPECT_TRUE(table.check("ping", remote_caller("main", page)).ok());
  EXPECT_FALSE(table.check("ping", local_caller("main")).ok());
  EXPECT_TRUE(table.check("pong", local_caller("main")).ok());
  EXPECT_FALSE(table.check("pong", remote_caller("main", page)).ok());
  // A local caller is local whatever URL comes with it.
  EXPECT_FALSE(table.check("ping", Caller{"main", true, &page}).ok());
  // A remote page whose URL did not parse matches no remote pattern.
  EXPECT_FALSE(table.check("ping", Caller{"main", false, nullptr}).ok());
}

// A web view goes by its window's label, so web-view patterns are matched
// against that same label.
TEST(AccessTableCheck, WebViewPatternsAdmitWhereWindowPatternsDoNot) {
  Capability c = capability({"allow-ping"});
  c.windows.clear();
  // With the windows list emptied, admission can come only from this pattern. The hyphen is part
  // of it: `panel-1` matches, `panel` does not.
  c.webviews = {"panel-*"};
  const AccessTable table = resolved({c});
  const auto page = url("https://a.two.example/");
  EXPECT_TRUE(table.check("ping", Caller{"panel-1", false, &page}).ok());
  EXPECT_FALSE(table.check("ping", Caller{"main", false, &page}).ok());
  EXPECT_FALSE(table.check("ping", Caller{"panel", false, &page}).ok());
}

// Decisions are remembered; one sender URL object is changed in place
// between calls, as a window's is when its document moves, and the steps are
// run twice, so the second pass answers from what was remembered.
TEST(AccessTableCheck, RememberedDecisionsFollowEveryPartOfTheCaller) {
  Capability c = capability({"allow-ping"});
  // The first pattern has a path, so an address can stop matching without leaving the host: /app/a
  // matches, while /elsewhere and /App/a do not, since case counts in a path.
  c.remote_urls = {"https://one.example/app/*", "https://*.two.example"};
  Capability other = capability({"allow-pong"});
  other.identifier = "other";
  other.windows = {"side"};
  const AccessTable table = resolved({c, other});
  // Neighbouring steps often differ in a single input, so an answer remembered without that input
  // would be wrong for the next step. In the addresses, a pattern without a port admits just the
  // scheme's default, so :8443 is refused, while a user name makes no difference.
  const struct {
    const char* command;
    const char* window;
    const char* address;  // null: the local scheme, or with `local` false, a URL that did not parse
    bool local;
    bool allowed;
  } steps[] = {
      {"ping", "main", "https://one.example/app/a", false, true},
      {"ping", "main", "https://one.example/elsewhere", false, false},  // same object, moved
      {"ping", "main", "https://one.example/app/b?q=1#f", false, true},
      {"ping", "main", "https://one.example/app/b?q=1#f", true, true},  // local, URL ignored
      {"ping", "main", nullptr, false, false},
      {"ping", "main", nullptr, true, true},
      {"pong", "main", "https://one.example/app/a", false, false},
      {"pong", "side", "https://one.example/app/a", false, true},
      {"ping", "side", "https://one.example/app/a", false, false},
      {"ping", "main", "https://x.two.example/", false, true},
      {"ping", "main", "http://x.two.example/", false, false},
      {"ping", "main", "https://x.two.example:8443/", false, false},
      {"ping", "main", "https://user@x.two.example/", false, true},
      {"ping", "main", "https://one.example/App/a", false, false},
  };
  // Stays at one place in memory while its value changes. A memory keyed on the pointer would give
  // the second step, /elsewhere, the first step's yes.
  orvane::url::Url sender;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& step : steps) {
      // The pass is part of the trace because a failure in pass 1 alone points at a remembered
      // answer, not at the matching.
      SCOPED_TRACE(std::string(step.command) + " " + step.window + " " +
                   (step.address ? step.address : "-") + (step.local ? " local" : "") + " pass " +
                   std::to_string(pass));
      // The URL stays null for steps with no address. With `local` true that is a local page, and
      // ping is allowed; with false it is a remote page that matches no pattern.
      Caller caller{step.window, step.local, nullptr};
      if (step.address) {
        sender = url(step.address);
        caller.url = &sender;
      }
      auto decision = table.check(step.command, caller);
      EXPECT_EQ(decision.ok(), step.allowed);
      if (!decision.ok()) {
        EXPECT_EQ(decision.error(), "Command " + std::string(step.command) + " not allowed by ACL");
      }
    }
  }
}

// Asks about the caller as a whole, with no command named: a single granted command is enough.
TEST(AccessTableAdmits, OnlyCallersSomeCapabilityGrantsACommand) {
  Capability granted = capability({"allow-ping"});
  // Its pattern matches three.example but it names no permission, so it gives that page nothing to
  // be admitted for.
  Capability empty = capability({});
  empty.identifier = "nothing";
  empty.remote_urls = {"https://three.example"};
  const AccessTable table = resolved({granted, empty});
  const struct {
    const char* address;  // null: the local scheme
    const char* window;
    bool admitted;
  } cases[] = {
      {"https://one.example/any/page", "main", true},
      {"https://a.two.example/", "main", true},
      {nullptr, "main", true},
      {"https://one.example/", "other", false},
      {"https://three.example/", "main", false},  // matched, but granted nothing
      {"https://one.example.attacker.example/", "main", false},
      {"http://one.example/", "main", false},
      {nullptr, "other", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "local");
    if (!c.address) {
      EXPECT_EQ(table.admits(local_caller(c.window)), c.admitted);
      continue;
    }
    const auto page = url(c.address);
    EXPECT_EQ(table.admits(remote_caller(c.window, page)), c.admitted);
  }
}

TEST(RemotePatternCompile, WidensAnEmptyOrRootPathAndAbsentSearchAndHash) {
  struct Case {
    const char* pattern;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  // An empty search or hash counts as absent, so `/?#` widens just as `/` does, while a longer
  // path is kept exactly. The expected search and hash stand without their `?` and `#`.
  const Case cases[] = {
      {"https://one.example", "*", "*", "*"},
      {"https://one.example/", "*", "*", "*"},
      {"https://one.example/?#", "*", "*", "*"},
      {"https://one.example/app", "/app", "*", "*"},
      {"https://one.example/app?x=1", "/app", "x=1", "*"},
      {"https://one.example/#top", "*", "*", "top"},
  };
  for (const Case& c : cases) {
    auto compiled = RemotePattern::compile(c.pattern);
    ASSERT_TRUE(compiled.ok()) << c.pattern << ": " << compiled.error();
    // The source text is kept as written; the widening shows only in the compiled components.
    EXPECT_EQ(compiled->pattern_string(), c.pattern);
    EXPECT_EQ(compiled->pattern().pathname(), c.pathname) << c.pattern;
    EXPECT_EQ(compiled->pattern().search(), c.search) << c.pattern;
    EXPECT_EQ(compiled->pattern().hash(), c.hash) << c.pattern;
  }
  auto root = RemotePattern::compile("https://one.example/");
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(root->matches(url("https://one.example/deep/path?q#h")));
  auto app = RemotePattern::compile("https://one.example/app");
  ASSERT_TRUE(app.ok());
  EXPECT_FALSE(app->matches(url("https://one.example/app/more")));
}

}  // namespace
