/*
 * Turns manifests and capabilities into two tables from command name to access entries, one of
 * allows and one of denies, and answers invocations from them. Resolving indexes the manifests
 * first. Then, for each capability, it builds the contexts it covers, expands its identifiers to
 * permissions and files the contexts under the commands these name. An error on the way abandons
 * the whole table. A check asks the memo first and walks the tables only on a miss.
 */
#include "platform/permissions/acl.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/permissions/glob.h"

namespace orvane::platform {

namespace {

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

bool widens_to_wildcard(const std::optional<std::string>& component) {
  return !component || component->empty();
}

// Identifiers of every manifest, checked for uniqueness, so that resolving
// a capability is a lookup.
class ManifestIndex {
 public:
  // The index stores pointers into the manifest, not copies, so the manifest must stay in place
  // and unchanged for as long as the index is used.
  Result<void> add(const Manifest& manifest) {
    for (const Permission& permission : manifest.permissions) {
      // Permissions and sets claim from the same pool of identifiers, so a set may not reuse the
      // name of a permission either.
      if (!claim(permission.identifier)) return duplicate(permission.identifier);
      m_permissions.emplace(permission.identifier, &permission);
    }
    for (const PermissionSet& set : manifest.sets) {
      if (!claim(set.identifier)) return duplicate(set.identifier);
      m_sets.emplace(set.identifier, &set);
    }
    return {};
  }

  // The permissions an identifier stands for: itself, or the members of a
  // set (sets may name sets). Each permission is collected once.
  Result<void> expand(std::string_view identifier, std::vector<const Permission*>& out,
                      int depth = 0) const {
    // Sets that name each other in a circle end here instead of recursing without bound. The
    // identifier a capability names is at depth 0, so one reached at depth 17 fails.
    if (depth > kMaxSetDepth) {
      return fail("permission set `" + std::string(identifier) + "` nests too deeply");
    }
    if (auto it = m_permissions.find(identifier); it != m_permissions.end()) {
      // The list may already hold permissions from earlier identifiers of the same capability.
      // Comparing addresses is enough, as each identifier has one definition.
      if (std::find(out.begin(), out.end(), it->second) == out.end()) out.push_back(it->second);
      return {};
    }
    if (auto it = m_sets.find(identifier); it != m_sets.end()) {
      for (const std::string& member : it->second->permissions) {
        if (auto r = expand(member, out, depth + 1); !r) return r;
      }
      return {};
    }
    return fail("unknown permission `" + std::string(identifier) + "`");
  }

 private:
  static constexpr int kMaxSetDepth = 16;

  bool claim(const std::string& identifier) { return m_identifiers.insert(identifier).second; }
  static Result<void> duplicate(const std::string& identifier) {
    return fail("permission `" + identifier + "` is defined twice");
  }

  std::set<std::string, std::less<>> m_identifiers;
  std::map<std::string, const Permission*, std::less<>> m_permissions;
  std::map<std::string, const PermissionSet*, std::less<>> m_sets;
};

bool any_entry_matches(const CommandEntries& table, std::string_view command,
                       const Caller& caller) {
  const auto it = table.find(command);
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const AccessEntry& entry) { return entry.matches(caller); });
}

}  // namespace

std::string refusal_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

Result<RemotePattern> RemotePattern::compile(std::string_view pattern_string) {
  const std::string written(pattern_string);
  auto init = url::UrlPattern::parse_constructor_string(pattern_string);
  if (!init) return fail("invalid remote URL pattern `" + written + "`: " + init.error());
  if (!init->protocol) {
    return fail("invalid remote URL pattern `" + written + "`: it names no protocol");
  }
  if (widens_to_wildcard(init->pathname) || *init->pathname == "/") init->pathname = "*";
  if (widens_to_wildcard(init->search)) init->search = "*";
  if (widens_to_wildcard(init->hash)) init->hash = "*";
  auto compiled = url::UrlPattern::compile(*init);
  if (!compiled) return fail("invalid remote URL pattern `" + written + "`: " + compiled.error());
  RemotePattern result;
  result.m_pattern_string = written;
  result.m_pattern = std::move(*compiled);
  return result;
}

// The label has to match one of the two glob lists before the origin counts, so an entry with both
// lists empty matches no caller.
bool AccessEntry::matches(const Caller& caller) const {
  if (!any_glob_matches(windows, caller.label) && !any_glob_matches(webviews, caller.label)) {
    return false;
  }
  // A local entry does not serve remote pages, nor a remote entry local ones. Past this line the
  // remote pattern is known to be non-null.
  if (is_local()) return caller.local;
  // A remote page whose URL did not parse matches no remote pattern.
  return !caller.local && caller.url != nullptr && remote->matches(*caller.url);
}

Result<AccessTable> AccessTable::resolve(const std::vector<Manifest>& manifests,
                                         const std::vector<Capability>& capabilities) {
  ManifestIndex index;
  for (const Manifest& manifest : manifests) {
    ORVANE_TRY(index.add(manifest));
  }
  AccessTable table;
  for (const Capability& capability : capabilities) {
    const std::string where = "capability `" + capability.identifier + "`: ";
    // One entry per origin covered: a local capability with two remote URLs has three. With
    // neither, the list is empty and its commands match no caller through it.
    std::vector<AccessEntry> contexts;
    if (capability.local) contexts.push_back({nullptr, capability.windows, capability.webviews});
    for (const std::string& pattern_string : capability.remote_urls) {
      auto pattern = RemotePattern::compile(pattern_string);
      if (!pattern) return fail(where + pattern.error());
      contexts.push_back({std::make_shared<const RemotePattern>(std::move(*pattern)),
                          capability.windows, capability.webviews});
    }
    std::vector<const Permission*> granted;
    for (const std::string& identifier : capability.permissions) {
      if (auto r = index.expand(identifier, granted); !r) return fail(where + r.error());
    }
    // A command granted twice by the same capability gets its entries once.
    std::set<std::string_view> allowed_here;
    // Tracked apart from the allows, so a command that one capability both allows and denies lands
    // in both tables, where the deny wins.
    std::set<std::string_view> denied_here;
    auto grant = [&](auto& entries_by_command, const std::vector<std::string>& commands,
                     std::set<std::string_view>& seen) {
      for (const std::string& command : commands) {
        if (!seen.insert(command).second) continue;
        auto& entries = entries_by_command[command];
        // Appended rather than assigned, because an earlier capability may already have entries
        // under this command.
        entries.insert(entries.end(), contexts.begin(), contexts.end());
      }
    };
    for (const Permission* permission : granted) {
      grant(table.m_allowed, permission->allow, allowed_here);
      grant(table.m_denied, permission->deny, denied_here);
    }
  }
  return table;
}

// A matching deny outweighs every allow, whichever capability either came from. A command found in
// neither table is refused.
bool AccessTable::decide(std::string_view command, const Caller& caller) const {
  if (any_entry_matches(m_denied, command, caller)) return false;
  return any_entry_matches(m_allowed, command, caller);
}

Result<void> AccessTable::check(std::string_view command, const Caller& caller) const {
  // The memo's lock is not held between the lookup and the store, so two threads may work out the
  // same decision at once. Both reach the same answer, and at worst it fills two of the memo's
  // places.
  std::optional<bool> allowed = m_memo.find(command, caller);
  if (!allowed) {
    allowed = decide(command, caller);
    m_memo.remember(command, caller, *allowed);
  }
  if (!*allowed) return fail(refusal_message(command));
  return {};
}

// Looks only at the allows: neither the denies nor the memo are consulted.
bool AccessTable::admits(const Caller& caller) const {
  for (const auto& [command, entries] : m_allowed) {
    (void)command;
    for (const AccessEntry& entry : entries)
      if (entry.matches(caller)) return true;
  }
  return false;
}

}  // namespace orvane::platform
