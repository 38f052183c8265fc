#pragma once
// What the user answered when a page asked for a web-platform feature
// (location, notifications, camera, microphone), kept per origin: for the
// rest of the run, and for notifications in the profile too. Nothing here
// reaches native commands: those are decided by the access rule alone.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/url/url.h"

namespace orvane::platform {

enum class Feature { Location, Notifications, Camera, Microphone };
using Features = std::set<Feature>;

enum class Answer { Allow, Deny };

// The origin a prompt is about, "scheme://host[:port]": only http and https
// documents are asked about; every other document (data:, about:blank, the
// local scheme, an opaque origin) is refused without a prompt.
std::optional<std::string> prompt_origin(const url::Url& document);

// The sentence a prompt shows, naming `host` as plain text.
std::string prompt_text(std::string_view host, const Features& features);

class PermissionAnswers {
 public:
  // Deny when any of `features` was denied to `origin`, Allow when all were
  // allowed, nothing (ask the user) otherwise. An empty set is denied.
  std::optional<Answer> recall(const std::string& origin, const Features& features) const;
  void remember(const std::string& origin, const Features& features, Answer answer);
  // Forgets every answer `origin` was given; false when it had none.
  bool forget(const std::string& origin);
  bool knows(const std::string& origin) const;

  // The notification answers, which outlive the run: taken from the
  // profile at start (without calling back), and kept there after each
  // change, which `kept_changed` is called for.
  void restore(const std::map<std::string, Answer>& notifications);
  std::map<std::string, Answer> kept() const;
  void on_kept_changed(std::function<void()> kept_changed) {
    m_kept_changed = std::move(kept_changed);
  }

 private:
  std::map<std::pair<std::string, Feature>, Answer> m_answers;
  std::function<void()> m_kept_changed;
};

}  // namespace orvane::platform
