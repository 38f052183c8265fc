#include "platform/permissions/prompts.h"

#include <glib/gi18n.h>

#include <vector>

#include "platform/bidi.h"

namespace orvane::platform {

std::optional<std::string> prompt_origin(const url::Url& document) {
  if (document.scheme() != "http" && document.scheme() != "https") return std::nullopt;
  if (document.hostname().empty()) return std::nullopt;
  return document.origin();
}

std::string prompt_text(std::string_view host, const Features& features) {
  // Whole sentences, so that a translation can put the host and the verb
  // where its grammar wants them. A request asks for one of these groups;
  // a set spanning several gets one sentence per group.
  std::vector<const char*> formats;
  /* Translators: %s is the host name of the site that asks, e.g.
     "panel.example.net". */
  if (features.count(Feature::Location)) formats.push_back(_("%s wants to know your location."));
  /* Translators: %s is the host name of the site that asks. */
  if (features.count(Feature::Notifications))
    formats.push_back(_("%s wants to show notifications."));
  if (features.count(Feature::Camera) && features.count(Feature::Microphone))
    /* Translators: %s is the host name of the site that asks. */
    formats.push_back(_("%s wants to use your camera and microphone."));
  else if (features.count(Feature::Camera))
    /* Translators: %s is the host name of the site that asks. */
    formats.push_back(_("%s wants to use your camera."));
  else if (features.count(Feature::Microphone))
    /* Translators: %s is the host name of the site that asks. */
    formats.push_back(_("%s wants to use your microphone."));
  const std::string name = isolated(host);
  std::string text;
  for (const char* format : formats) {
    if (!text.empty()) text += ' ';
    g_autofree gchar* sentence = g_strdup_printf(format, name.c_str());
    text += sentence;
  }
  return text;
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
  if (features.count(Feature::Notifications) && m_kept_changed) m_kept_changed();
}

bool PermissionAnswers::forget(const std::string& origin) {
  bool kept = m_answers.count({origin, Feature::Notifications}) > 0;
  auto erased =
      std::erase_if(m_answers, [&](const auto& entry) { return entry.first.first == origin; });
  if (kept && m_kept_changed) m_kept_changed();
  return erased > 0;
}

bool PermissionAnswers::knows(const std::string& origin) const {
  auto it = m_answers.lower_bound({origin, Feature{}});
  return it != m_answers.end() && it->first.first == origin;
}

void PermissionAnswers::restore(const std::map<std::string, Answer>& notifications) {
  for (const auto& [origin, answer] : notifications)
    m_answers[{origin, Feature::Notifications}] = answer;
}

std::map<std::string, Answer> PermissionAnswers::kept() const {
  std::map<std::string, Answer> kept;
  for (const auto& [key, answer] : m_answers)
    if (key.second == Feature::Notifications) kept[key.first] = answer;
  return kept;
}

}  // namespace orvane::platform
