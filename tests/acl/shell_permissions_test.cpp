// The shell's real permission tables: what the panel may call, from where.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "config/capability.h"
#include "config/permissions.h"
#include "platform/acl.h"
#include "platform/builtin_permissions.h"
#include "platform/url/url.h"

namespace {

using orvane::platform::AccessTable;
using orvane::platform::Caller;

// The host and the domain come from the configuration, so the origins tried below and the patterns
// expected in the table follow it. The tests fix how the two values are used and not what they
// are.
const std::string kHost = orvane::config::kPanelHost;
const std::string kDomain = orvane::config::kServiceDomain;

// None of these names has a colon, which is how the group count further down tells the shell's own
// commands from the platform's "group:operation" names.
const std::vector<std::string>& native_commands() {
  static const std::vector<std::string> names = {
      "orvane_update_begin", "orvane_update_chunk", "orvane_update_install",
      "tts_available",       "tts_speak",           "tts_stop"};
  return names;
}

// The real table is built once for the suite, and the tests only read it, so their order does not
// matter. Each test walks a list of commands against a list of origins; check() turns one such
// pair and a window label into a Caller, and the two expect helpers compare the decision with the
// one wanted.
class ShellTables : public testing::Test {
 protected:
  // The assertion comes before the move because the table can be taken only out of a successful
  // result. If it fails, this function returns early and s_table stays null.
  static void SetUpTestSuite() {
    auto table = orvane::config::build_access_table();
    ASSERT_TRUE(table.ok()) << table.error();
    s_table = new AccessTable(std::move(*table));
  }
  // Deleting a null pointer does nothing, so this also holds when the set-up stopped before it
  // allocated the table.
  static void TearDownTestSuite() {
    delete s_table;
    s_table = nullptr;
  }

  // The origin: "local", or the page's URL.
  static orvane::Result<void> check(const std::string& command, const std::string& window,
                                    const std::string& origin) {
    // "local" is a word of this helper and not a URL. It must be caught before the parser, and it
    // gives a caller that is marked local and has no URL.
    if (origin == "local") return s_table->check(command, Caller{window, true, nullptr});
    // The Caller only points at the parsed URL, so `url` has to outlive the check, which it does
    // as a local of this function. An origin that does not parse fails the test here and is then
    // checked with a null URL.
    auto url = orvane::url::parse(origin);
    EXPECT_TRUE(url.ok()) << origin;
    return s_table->check(command, Caller{window, false, url.ok() ? &*url : nullptr});
  }

  static void expect_allowed(const std::string& command, const std::string& window,
                             const std::string& origin) {
    // The streamed message is evaluated only when the expectation fails, so error() is read only
    // from a decision that holds one.
    auto decision = check(command, window, origin);
    EXPECT_TRUE(decision.ok()) << command << " from " << origin << " in " << window << ": "
                               << decision.error();
  }

  static void expect_refused(const std::string& command, const std::string& window,
                             const std::string& origin) {
    auto decision = check(command, window, origin);
    // The assertion leaves this helper before error() could be read from an allowed decision. It
    // does not end the calling test, so the remaining pairs are still tried.
    ASSERT_FALSE(decision.ok()) << command << " from " << origin << " in " << window;
    // The whole text is compared, so the refusal must repeat the name exactly as it was sent, with
    // its case, its blanks and even a trailing newline.
    EXPECT_EQ(decision.error(), "Command " + command + " not allowed by ACL");
  }

  // Path, query and fragment play no part, and an explicit :443 equals the default port of https.
  // The wildcard pattern takes one label or several in front of the domain, as "a." and "a.b."
  // show.
  static std::vector<std::string> admitted_origins() {
    return {"https://" + kHost + "/app/qaltis?standalone=1", "https://a." + kDomain + "/",
            "https://a.b." + kDomain + "/", "https://" + kHost + ":443/x#y", "local"};
  }

  // Most rows miss an admitted origin by one detail: the http or wss scheme, port 8443, the domain
  // without a label before it, a hyphen where the dot should be, or the panel's host continued
  // into a longer name. A pattern match loosened in one of these ways makes its row fail.
  static std::vector<std::string> refused_origins() {
    return {"http://" + kHost + "/",         "https://" + kHost + ":8443/",
            "https://" + kDomain + "/",      "https://other.example/",
            "https://evil-" + kDomain + "/", "https://" + kHost + "." + "attacker.example/",
            "http://localhost:5173/",        "wss://a." + kDomain + "/"};
  }

  static AccessTable* s_table;
};

AccessTable* ShellTables::s_table = nullptr;

// Copies the static list before appending, so native_commands() keeps its six names. The result
// has nine: those six and three application queries.
std::vector<std::string> admitted_commands() {
  std::vector<std::string> commands = native_commands();
  for (const char* op : {"app:name", "app:version", "app:identifier"}) commands.push_back(op);
  return commands;
}

TEST_F(ShellTables, PanelPagesReachTheCommandsInWindowMain) {
  for (const std::string& command : admitted_commands()) {
    for (const std::string& origin : admitted_origins()) expect_allowed(command, "main", origin);
  }
}

TEST_F(ShellTables, OtherOriginsAreRefusedNamingTheCommand) {
  for (const std::string& command : admitted_commands()) {
    for (const std::string& origin : refused_origins()) expect_refused(command, "main", origin);
  }
}

// The origins are the admitted ones, so only the window label can cause the refusal. "Main" and
// "main2" show that the label is compared whole and with its case.
TEST_F(ShellTables, OtherWindowsAreRefusedFromEveryOrigin) {
  for (const std::string& command : admitted_commands()) {
    for (const std::string& origin : admitted_origins()) {
      for (const char* window : {"other", "Main", "main2", ""}) {
        expect_refused(command, window, origin);
      }
    }
  }
}

// The names are near misses of real ones: another case, a blank at either end, a prefix, a hyphen
// for an underscore, a permission identifier in place of a command, and a group with a wildcard.
// They come from admitted origins in the right window, so only an exact lookup of the name refuses
// them.
TEST_F(ShellTables, NamesThatAreNoCommandAreRefused) {
  for (const std::string& origin : admitted_origins()) {
    for (const char* name : {"TTS_STOP", "tts_stop ", " tts_stop", "orvane_update", "tts-stop",
                             "allow-tts-stop", "app:", "app:*", "", "app:name\n"}) {
      expect_refused(name, "main", origin);
    }
  }
}

// Admitted origins are tried as well, which shows that these operations are missing from the table
// and not merely out of reach for a foreign page.
TEST_F(ShellTables, OperationsOutsideTheDefaultSetsAreRefusedEverywhere) {
  for (const char* op :
       {"window:create", "window:set_title", "window:maximize", "window:close", "webview:create"}) {
    for (const std::string& origin : admitted_origins()) expect_refused(op, "main", origin);
    for (const std::string& origin : refused_origins()) expect_refused(op, "main", origin);
  }
}

TEST_F(ShellTables, DenyPermissionsExistButAreGrantedToNoOne) {
  const auto manifest = orvane::config::own_manifest();
  std::vector<std::string> identifiers;
  for (const auto& permission : manifest.permissions) identifiers.push_back(permission.identifier);
  const std::vector<std::string> expected = {"allow-orvane-update-begin",
                                             "allow-orvane-update-chunk",
                                             "allow-orvane-update-install",
                                             "allow-tts-available",
                                             "allow-tts-speak",
                                             "allow-tts-stop",
                                             "deny-orvane-update-begin",
                                             "deny-orvane-update-chunk",
                                             "deny-orvane-update-install",
                                             "deny-tts-available",
                                             "deny-tts-speak",
                                             "deny-tts-stop"};
  // Vectors are compared, so the order counts too: the allow permissions come first, then the deny
  // ones in the same command order. A new native command needs a line in both halves.
  EXPECT_EQ(identifiers, expected);
  for (const auto& permission : manifest.permissions) {
    // The prefix decides which list must hold the single command. "allow-tts-stop" has one allowed
    // and none denied, "deny-tts-stop" the reverse.
    const bool allow = permission.identifier.starts_with("allow-");
    EXPECT_EQ(permission.allow.size(), allow ? 1u : 0u) << permission.identifier;
    EXPECT_EQ(permission.deny.size(), allow ? 0u : 1u) << permission.identifier;
  }
  EXPECT_TRUE(manifest.sets.empty());
  // The deny permissions are defined but no grant names them, so nothing of them may turn up in
  // the built table.
  EXPECT_TRUE(s_table->denied().empty());
}

TEST_F(ShellTables, AllowedTableHoldsTheDefaultSetsAndTheNativeCommands) {
  std::map<std::string, int> per_group;
  for (const auto& [command, entries] : s_table->allowed()) {
    // "app:name" is counted under "app", and a name without a colon under "shell".
    const auto colon = command.find(':');
    ++per_group[colon == std::string::npos ? "shell" : command.substr(0, colon)];
  }
  const std::map<std::string, int> expected = {{"app", 3},     {"event", 3},  {"path", 8},
                                               {"webview", 2}, {"window", 5}, {"shell", 6}};
  // The groups add up to 3 + 3 + 8 + 2 + 5 + 6 = 27. The capability grants nine default sets, yet
  // only five platform groups appear here: image, menu, resources and tray add no command to the
  // table.
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(s_table->allowed().size(), 27u);
  for (const std::string& command : native_commands()) {
    EXPECT_TRUE(s_table->allowed().contains(command)) << command;
  }
  for (const auto& [command, entries] : s_table->allowed()) {
    // A command has one entry for local pages and one for each of the two remote patterns, in that
    // order. The assertion keeps the indexing below within the list.
    ASSERT_EQ(entries.size(), 3u) << command;
    EXPECT_TRUE(entries[0].is_local()) << command;
    EXPECT_EQ(entries[1].remote->pattern_string(), "https://" + kHost) << command;
    EXPECT_EQ(entries[2].remote->pattern_string(), "https://*." + kDomain) << command;
    for (const auto& entry : entries) {
      EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(entry.webviews.empty()) << command;
    }
  }
}

TEST(BuiltinPermissions, EveryOperationHasOneAllowPermissionAndEveryGroupADefaultSet) {
  const auto manifest = orvane::platform::builtin_manifest();
  const auto operations = orvane::platform::builtin_operation_names();
  EXPECT_EQ(operations.size(), 27u - 6u + 5u);  // the 21 default operations and 5 others
  // The loop pairs permissions and operations by position, so the sizes must agree first, and both
  // lists have to keep the same order when an operation is added.
  ASSERT_EQ(manifest.permissions.size(), operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(manifest.permissions[i].allow, std::vector<std::string>{operations[i]});
    EXPECT_TRUE(manifest.permissions[i].deny.empty());
  }
  std::vector<std::string> sets;
  for (const auto& set : manifest.sets) sets.push_back(set.identifier);
  const std::vector<std::string> expected_sets = {
      "app:default",       "event:default", "image:default",   "menu:default",  "path:default",
      "resources:default", "tray:default",  "webview:default", "window:default"};
  EXPECT_EQ(sets, expected_sets);
  // Despite its name this is the list of all permissions, not only the window group.
  const auto& window = manifest.permissions;
  const auto inner_size = std::find_if(window.begin(), window.end(), [](const auto& p) {
    return p.identifier == "window:allow-inner-size";
  });
  // Guards the dereference that follows. The pair checked there shows the naming rule: the
  // identifier has hyphens, "window:allow-inner-size", where the operation has an underscore,
  // "window:inner_size".
  ASSERT_NE(inner_size, window.end());
  EXPECT_EQ(inner_size->allow, std::vector<std::string>{"window:inner_size"});
}

TEST(PanelAccess, GrantsTheNineDefaultSetsAndTheSixAllowPermissions) {
  const auto capability = orvane::config::panel_access_capability();
  EXPECT_EQ(capability.identifier, "panel-access");
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(capability.webviews.empty());
  EXPECT_TRUE(capability.local);
  const std::vector<std::string> remote = {"https://" + kHost, "https://*." + kDomain};
  // The order matters here as well: it is the order in which the two remote entries of each
  // command are expected in the table above.
  EXPECT_EQ(capability.remote_urls, remote);
  const std::vector<std::string> permissions = {"app:default",
                                                "event:default",
                                                "image:default",
                                                "menu:default",
                                                "path:default",
                                                "resources:default",
                                                "tray:default",
                                                "webview:default",
                                                "window:default",
                                                "allow-orvane-update-begin",
                                                "allow-orvane-update-chunk",
                                                "allow-orvane-update-install",
                                                "allow-tts-available",
                                                "allow-tts-speak",
                                                "allow-tts-stop"};
  EXPECT_EQ(capability.permissions, permissions);
}

}  // namespace
