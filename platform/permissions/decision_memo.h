#pragma once
// The last few access decisions, so that a page calling the same commands
// over and over is not matched against every URL pattern each time. A
// decision depends on nothing but the command and the caller (the tables
// never change once resolved), so a remembered one holds exactly as long as
// the command, the label, the local flag and the whole sender URL are equal;
// a window whose document moves elsewhere simply no longer finds its entry.
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_context.h"
#include "platform/url/url.h"

namespace orvane::platform {

class DecisionMemo {
 public:
  static constexpr std::size_t kEntries = 8;

  DecisionMemo() = default;
  // A copy starts empty: it may be handed to tables of its own.
  DecisionMemo(const DecisionMemo&) {}
  DecisionMemo& operator=(const DecisionMemo&) {
    clear();
    return *this;
  }

  std::optional<bool> find(std::string_view command, const Caller& caller) const {
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries)
      if (entry.used && entry.same(command, caller)) return entry.allowed;
    return std::nullopt;
  }

  // Replaces the oldest entry.
  void remember(std::string_view command, const Caller& caller, bool allowed) {
    std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[m_next];
    m_next = (m_next + 1) % kEntries;
    entry.used = true;
    entry.command.assign(command);
    entry.label.assign(caller.label);
    entry.local = caller.local;
    if (caller.url)
      entry.url = *caller.url;
    else
      entry.url.reset();
    entry.allowed = allowed;
  }

  void clear() {
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries) entry.used = false;
  }

 private:
  struct Entry {
    bool used = false;
    std::string command;
    std::string label;
    bool local = false;
    std::optional<url::Url> url;  // none: the sender's URL did not parse
    bool allowed = false;

    bool same(std::string_view other_command, const Caller& caller) const {
      if (command != other_command || label != caller.label || local != caller.local) return false;
      if (!caller.url) return !url;
      return url && *url == *caller.url;
    }
  };

  mutable std::mutex m_mutex;
  std::array<Entry, kEntries> m_entries;
  std::size_t m_next = 0;
};

}  // namespace orvane::platform
