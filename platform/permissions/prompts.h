#pragma once
// What the user answered when a page asked for a web-platform feature
// (location, notifications, camera, microphone), kept per origin for the
// rest of the run. Nothing here reaches native commands: those are decided
// by the access rule alone.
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

 private:
  std::map<std::pair<std::string, Feature>, Answer> m_answers;
};

}  // namespace orvane::platform
