#include "platform/permissions/prompts.h"

#include <vector>

namespace orvane::platform {

std::optional<std::string> prompt_origin(const url::Url& document) {
  if (document.scheme() != "http" && document.scheme() != "https") return std::nullopt;
  if (document.hostname().empty()) return std::nullopt;
  return document.origin();
}

std::string prompt_text(std::string_view host, const Features& features) {
  std::vector<std::string> wants;
  if (features.count(Feature::Location)) wants.push_back("know your location");
  if (features.count(Feature::Notifications)) wants.push_back("show notifications");
  if (features.count(Feature::Camera) && features.count(Feature::Microphone))
    wants.push_back("use your camera and microphone");
  else if (features.count(Feature::Camera))
    wants.push_back("use your camera");
  else if (features.count(Feature::Microphone))
    wants.push_back("use your microphone");
  std::string text = std::string(host) + " wants to ";
  for (std::size_t i = 0; i < wants.size(); ++i) {
    if (i > 0) text += i + 1 == wants.size() ? " and " : ", ";
    text += wants[i];
  }
  return text + ".";
}

std::optional<Answer> PermissionAnswers::recall(const std::string& origin,
                                                const Features& features) const {
  if (features.empty()) return Answer::Deny;
  bool all_allowed = true;
  for (Feature feature : features) {
    auto it = m_answers.find({origin, feature});
    if (it == m_answers.end()) {
      all_allowed = false;
      continue;
    }
    if (it->second == Answer::Deny) return Answer::Deny;
  }
  if (all_allowed) return Answer::Allow;
  return std::nullopt;
}

void PermissionAnswers::remember(const std::string& origin, const Features& features,
                                 Answer answer) {
  for (Feature feature : features) m_answers[{origin, feature}] = answer;
}

}  // namespace orvane::platform
