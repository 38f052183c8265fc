#pragma once
// Command permissions: manifests of permissions, capabilities that grant
// them to windows and page origins, the tables resolved from both at start,
// and the decision taken for every invocation before any command runs.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/app_context.h"
#include "platform/permissions/decision_memo.h"
#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace orvane::platform {

// Allows and denies commands by name.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A named list of permission (or set) identifiers, such as "window:default".
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
};

struct Manifest {
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// Grants permissions to pages in matching windows or web views that come
// from a matching origin.
struct Capability {
  std::string identifier;
  // Glob patterns over window labels and over web-view labels. Each window
  // holds one web view that shares its label, so both lists are matched
  // against that one label; they stay apart as a capability declares them.
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;                    // the shell's own pages on its local scheme
  std::vector<std::string> remote_urls;  // URL pattern strings
  std::vector<std::string> permissions;  // permission or set identifiers
};

// A remote URL pattern compiled for a capability: the constructor string
// parsed, then an absent, empty or "/" pathname and an absent or empty
// search or hash widened to "*", so that "https://host" and "https://host/"
// both cover every page of the origin.
class RemotePattern {
 public:
  static Result<RemotePattern> compile(std::string_view pattern_string);

  const std::string& pattern_string() const { return m_pattern_string; }
  const url::UrlPattern& pattern() const { return m_pattern; }
  bool matches(const url::Url& url) const { return m_pattern.matches(url); }

 private:
  std::string m_pattern_string;  // as written
  url::UrlPattern m_pattern;
};

// One way a command may be reached: from the local scheme or from pages that
// a remote pattern accepts, by callers whose label a window or web-view glob
// matches.
struct AccessEntry {
  std::shared_ptr<const RemotePattern> remote;  // null: the local context
  std::vector<std::string> windows;
  std::vector<std::string> webviews;

  bool is_local() const { return remote == nullptr; }
  bool matches(const Caller& caller) const;
};

using CommandEntries = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

// The resolved allowed and denied tables. Built once at start and read-only
// afterwards; only the memo of recent decisions changes, under its own lock.
class AccessTable {
 public:
  // Resolves every capability's permissions against the manifests. Fails on
  // an unknown or duplicate identifier and on a remote pattern that does
  // not compile.
  static Result<AccessTable> resolve(const std::vector<Manifest>& manifests,
                                     const std::vector<Capability>& capabilities);

  // The decision for one invocation: refused when a matching entry denies
  // the command or when no matching entry allows it. The refusal is the
  // page's error text, "Command <name> not allowed by ACL".
  Result<void> check(std::string_view command, const Caller& caller) const;
  // Whether some command is granted to `caller`: the page is one of the
  // application's own.
  bool admits(const Caller& caller) const;

  const CommandEntries& allowed() const { return m_allowed; }
  const CommandEntries& denied() const { return m_denied; }

 private:
  bool decide(std::string_view command, const Caller& caller) const;

  CommandEntries m_allowed;
  CommandEntries m_denied;
  mutable DecisionMemo m_memo;
};

// "Command <name> not allowed by ACL"
std::string refusal_message(std::string_view command);

}  // namespace orvane::platform
