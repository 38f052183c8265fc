// The shell's real permission tables, derived from the real command rows:
// what the panel may call, from where, and by which identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "config/capability.h"
#include "config/permissions.h"
#include "platform/permissions/acl.h"
#include "platform/permissions/builtin_permissions.h"
#include "platform/url/url.h"
#include "shell/commands.h"

namespace {

using orvane::platform::AccessTable;
using orvane::platform::Caller;

const std::string kHost = orvane::config::kPanelHost;
const std::string kDomain = orvane::config::kServiceDomain;

// The rows of the shell's command table, which the tables are derived from.
const std::vector<std::string_view>& rows() {
  static const std::vector<std::string_view> names = orvane::shell::command_table().names();
  return names;
}

// The native commands pages call by name and their permission identifiers,
// in name order: a contract with the panel, so written out here rather than
// taken from the rows. A new command is one more line.
const struct NativeCommand {
  const char* name;
  const char* allow;
  const char* deny;
} kNativeCommands[] = {
    {"orvane_update_begin", "allow-orvane-update-begin", "deny-orvane-update-begin"},
    {"orvane_update_chunk", "allow-orvane-update-chunk", "deny-orvane-update-chunk"},
    {"orvane_update_install", "allow-orvane-update-install", "deny-orvane-update-install"},
    {"tts_available", "allow-tts-available", "deny-tts-available"},
    {"tts_speak", "allow-tts-speak", "deny-tts-speak"},
    {"tts_stop", "allow-tts-stop", "deny-tts-stop"},
};

const std::vector<std::string>& native_commands() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const NativeCommand& command : kNativeCommands) out.push_back(command.name);
    return out;
  }();
  return names;
}

// The contract's allow identifiers, then its deny identifiers.
std::vector<std::string> contract_identifiers(bool with_denies) {
  std::vector<std::string> out;
  for (const NativeCommand& command : kNativeCommands) out.push_back(command.allow);
  if (with_denies)
    for (const NativeCommand& command : kNativeCommands) out.push_back(command.deny);
  return out;
}

// The platform's operations in its default sets, which the panel is granted.
constexpr std::size_t kDefaultOperations = 21;

class ShellTables : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto table = orvane::config::build_access_table(rows());
    ASSERT_TRUE(table.ok()) << table.error();
    s_table = new AccessTable(std::move(*table));
  }
  static void TearDownTestSuite() {
    delete s_table;
    s_table = nullptr;
  }

  // The origin: "local", or the page's URL.
  static orvane::Result<void> check(const std::string& command, const std::string& window,
                                    const std::string& origin) {
    if (origin == "local") return s_table->check(command, Caller{window, true, nullptr});
    auto url = orvane::url::parse(origin);
    EXPECT_TRUE(url.ok()) << origin;
    return s_table->check(command, Caller{window, false, url.ok() ? &*url : nullptr});
  }

  static void expect_allowed(const std::string& command, const std::string& window,
                             const std::string& origin) {
    auto decision = check(command, window, origin);
    EXPECT_TRUE(decision.ok()) << command << " from " << origin << " in " << window << ": "
                               << decision.error();
  }

  static void expect_refused(const std::string& command, const std::string& window,
                             const std::string& origin) {
    auto decision = check(command, window, origin);
    ASSERT_FALSE(decision.ok()) << command << " from " << origin << " in " << window;
    EXPECT_EQ(decision.error(), "Command " + command + " not allowed by ACL");
  }

  static std::vector<std::string> admitted_origins() {
    return {"https://" + kHost + "/app/qaltis?standalone=1", "https://a." + kDomain + "/",
            "https://a.b." + kDomain + "/", "https://" + kHost + ":443/x#y", "local"};
  }

  static std::vector<std::string> refused_origins() {
    return {"http://" + kHost + "/",         "https://" + kHost + ":8443/",
            "https://" + kDomain + "/",      "https://other.example/",
            "https://evil-" + kDomain + "/", "https://" + kHost + "." + "attacker.example/",
            "http://localhost:5173/",        "wss://a." + kDomain + "/"};
  }

  static AccessTable* s_table;
};

AccessTable* ShellTables::s_table = nullptr;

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

TEST_F(ShellTables, OtherWindowsAreRefusedFromEveryOrigin) {
  for (const std::string& command : admitted_commands()) {
    for (const std::string& origin : admitted_origins()) {
      for (const char* window : {"other", "Main", "main2", ""}) {
        expect_refused(command, window, origin);
      }
    }
  }
}

TEST_F(ShellTables, NamesThatAreNoCommandAreRefused) {
  for (const std::string& origin : admitted_origins()) {
    for (const char* name : {"TTS_STOP", "tts_stop ", " tts_stop", "orvane_update", "tts-stop",
                             "allow-tts-stop", "app:", "app:*", "", "app:name\n"}) {
      expect_refused(name, "main", origin);
    }
  }
}

TEST_F(ShellTables, OperationsOutsideTheDefaultSetsAreRefusedEverywhere) {
  for (const char* op :
       {"window:create", "window:set_title", "window:maximize", "window:close", "webview:create"}) {
    for (const std::string& origin : admitted_origins()) expect_refused(op, "main", origin);
    for (const std::string& origin : refused_origins()) expect_refused(op, "main", origin);
  }
}

TEST_F(ShellTables, DenyPermissionsExistButAreGrantedToNoOne) {
  const auto manifest = orvane::config::own_manifest(rows());
  std::vector<std::string> identifiers;
  for (const auto& permission : manifest.permissions) identifiers.push_back(permission.identifier);
  EXPECT_EQ(identifiers, contract_identifiers(true));
  const std::size_t n = std::size(kNativeCommands);
  ASSERT_EQ(manifest.permissions.size(), 2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<std::string> command = {kNativeCommands[i].name};
    EXPECT_EQ(manifest.permissions[i].allow, command);
    EXPECT_TRUE(manifest.permissions[i].deny.empty());
    EXPECT_TRUE(manifest.permissions[n + i].allow.empty());
    EXPECT_EQ(manifest.permissions[n + i].deny, command);
  }
  EXPECT_TRUE(manifest.sets.empty());
  EXPECT_TRUE(s_table->denied().empty());
}

TEST_F(ShellTables, AllowedTableHoldsTheDefaultSetsAndTheNativeCommands) {
  std::map<std::string, int> per_group;
  for (const auto& [command, entries] : s_table->allowed()) {
    const auto colon = command.find(':');
    ++per_group[colon == std::string::npos ? "shell" : command.substr(0, colon)];
  }
  const int shell = int(std::size(kNativeCommands));
  const std::map<std::string, int> expected = {{"app", 3},     {"event", 3},  {"path", 8},
                                               {"webview", 2}, {"window", 5}, {"shell", shell}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(s_table->allowed().size(), kDefaultOperations + std::size(kNativeCommands));
  for (const std::string& command : native_commands()) {
    EXPECT_TRUE(s_table->allowed().contains(command)) << command;
  }
  for (const auto& [command, entries] : s_table->allowed()) {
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
  EXPECT_EQ(operations.size(), kDefaultOperations + 5u);  // and 5 outside the default sets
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
  const auto& window = manifest.permissions;
  const auto inner_size = std::find_if(window.begin(), window.end(), [](const auto& p) {
    return p.identifier == "window:allow-inner-size";
  });
  ASSERT_NE(inner_size, window.end());
  EXPECT_EQ(inner_size->allow, std::vector<std::string>{"window:inner_size"});
}

TEST(PanelAccess, GrantsTheNineDefaultSetsAndTheAllowPermissions) {
  const auto capability = orvane::config::panel_access_capability(rows());
  EXPECT_EQ(capability.identifier, "panel-access");
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(capability.webviews.empty());
  EXPECT_TRUE(capability.local);
  const std::vector<std::string> remote = {"https://" + kHost, "https://*." + kDomain};
  EXPECT_EQ(capability.remote_urls, remote);
  std::vector<std::string> permissions = {"app:default",  "event:default",   "image:default",
                                          "menu:default", "path:default",    "resources:default",
                                          "tray:default", "webview:default", "window:default"};
  for (const std::string& allow : contract_identifiers(false)) permissions.push_back(allow);
  EXPECT_EQ(capability.permissions, permissions);
}

// The manifest, the capability and the tables follow whatever rows they are
// given, in name order whatever the rows' order: a row added to the command
// table is permitted with nothing else to edit.
TEST(DerivedFromRows, ManifestCapabilityAndTablesFollowTheGivenRows) {
  const struct Case {
    std::vector<std::string_view> rows;
    std::vector<std::string> allow_identifiers;  // expected, in order
  } cases[] = {
      {{}, {}},
      {{"zeta_last", "alpha"}, {"allow-alpha", "allow-zeta-last"}},
      {{"tts_speak", "orvane_update_begin", "one_more_row"},
       {"allow-one-more-row", "allow-orvane-update-begin", "allow-tts-speak"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.allow_identifiers));
    std::vector<std::string> sorted_rows(c.rows.begin(), c.rows.end());
    std::sort(sorted_rows.begin(), sorted_rows.end());

    const auto manifest = orvane::config::own_manifest(c.rows);
    std::vector<std::string> expected = c.allow_identifiers;
    for (const std::string& allow : c.allow_identifiers)
      expected.push_back("deny-" + allow.substr(std::string("allow-").size()));
    std::vector<std::string> identifiers;
    for (const auto& permission : manifest.permissions)
      identifiers.push_back(permission.identifier);
    EXPECT_EQ(identifiers, expected);
    for (std::size_t i = 0; i < sorted_rows.size(); ++i) {
      EXPECT_EQ(manifest.permissions[i].allow, std::vector<std::string>{sorted_rows[i]});
      EXPECT_EQ(manifest.permissions[sorted_rows.size() + i].deny,
                std::vector<std::string>{sorted_rows[i]});
    }

    const auto capability = orvane::config::panel_access_capability(c.rows);
    const std::vector<std::string> granted_commands(capability.permissions.end() - c.rows.size(),
                                                    capability.permissions.end());
    EXPECT_EQ(granted_commands, c.allow_identifiers);
    EXPECT_EQ(capability.permissions.size(), 9u + c.rows.size());

    auto table = orvane::config::build_access_table(c.rows);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->allowed().size(), kDefaultOperations + c.rows.size());
    for (std::string_view row : c.rows) EXPECT_TRUE(table->allowed().contains(row)) << row;
    // The real rows this case leaves out are not allowed.
    for (const std::string& command : native_commands()) {
      const bool given = std::find(c.rows.begin(), c.rows.end(), command) != c.rows.end();
      EXPECT_EQ(table->allowed().contains(command), given) << command;
    }
  }
}

TEST(DerivedFromRows, ARowNamedTwiceIsABrokenTableNotASilentMerge) {
  const std::vector<std::string_view> twice = {"tts_speak", "tts_stop", "tts_speak"};
  auto table = orvane::config::build_access_table(twice);
  ASSERT_FALSE(table.ok());
  EXPECT_NE(table.error().find("allow-tts-speak` is defined twice"), std::string::npos)
      << table.error();
}

}  // namespace
