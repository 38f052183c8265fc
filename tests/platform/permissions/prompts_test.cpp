#include "platform/permissions/prompts.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

using F = Feature;

TEST(PromptOrigin, OnlyWebDocumentsWithAHostAreAskedAbout) {
  struct Case {
    const char* document;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"https://panel.example.org/app/qaltis?standalone=1", "https://panel.example.org"},
      {"https://Panel.Example.Org:443/x", "https://panel.example.org"},
      {"http://127.0.0.1:8080/a#b", "http://127.0.0.1:8080"},
      {"https://user:pass@sso.example:8443/", "https://sso.example:8443"},
      {"https://xn--mller-kva.example/", "https://xn--mller-kva.example"},
      {"app://localhost/index.html", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"blob:https://panel.example.org/0c1d", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = url::parse(c.document);
    ASSERT_TRUE(parsed) << c.document;
    EXPECT_EQ(prompt_origin(*parsed), c.origin) << c.document;
  }
}

TEST(PromptText, NamesTheHostAndEveryFeatureAsked) {
  struct Case {
    Features features;
    const char* text;
  };
  const Case cases[] = {
      {{F::Location}, "a.example wants to know your location."},
      {{F::Notifications}, "a.example wants to show notifications."},
      {{F::Camera}, "a.example wants to use your camera."},
      {{F::Microphone}, "a.example wants to use your microphone."},
      {{F::Camera, F::Microphone}, "a.example wants to use your camera and microphone."},
      {{F::Location, F::Notifications, F::Camera},
       "a.example wants to know your location, show notifications and use your camera."},
  };
  for (const auto& c : cases) EXPECT_EQ(prompt_text("a.example", c.features), c.text);
}

TEST(PermissionAnswers, AsksUntilAnsweredThenHoldsTheAnswerForThatOriginOnly) {
  PermissionAnswers answers;
  const std::string panel = "https://panel.example.org";
  const std::string other = "https://other.example";
  EXPECT_EQ(answers.recall(panel, {F::Location}), std::nullopt);

  answers.remember(panel, {F::Location}, Answer::Deny);
  EXPECT_EQ(answers.recall(panel, {F::Location}), Answer::Deny);
  EXPECT_EQ(answers.recall(other, {F::Location}), std::nullopt);
  EXPECT_EQ(answers.recall("http://panel.example.org", {F::Location}), std::nullopt);
  EXPECT_EQ(answers.recall(panel, {F::Notifications}), std::nullopt);

  // A later answer replaces the earlier one.
  answers.remember(panel, {F::Location}, Answer::Allow);
  EXPECT_EQ(answers.recall(panel, {F::Location}), Answer::Allow);
}

TEST(PermissionAnswers, ARequestForSeveralFeaturesNeedsEveryOneAllowed) {
  PermissionAnswers answers;
  const std::string origin = "https://meet.example";
  answers.remember(origin, {F::Camera}, Answer::Allow);
  EXPECT_EQ(answers.recall(origin, {F::Camera}), Answer::Allow);
  EXPECT_EQ(answers.recall(origin, {F::Camera, F::Microphone}), std::nullopt);

  answers.remember(origin, {F::Microphone}, Answer::Deny);
  EXPECT_EQ(answers.recall(origin, {F::Camera, F::Microphone}), Answer::Deny);

  answers.remember(origin, {F::Camera, F::Microphone}, Answer::Allow);
  EXPECT_EQ(answers.recall(origin, {F::Microphone}), Answer::Allow);
  EXPECT_EQ(answers.recall(origin, {F::Camera, F::Microphone}), Answer::Allow);

  // A request that names nothing the user could be asked about is refused.
  EXPECT_EQ(answers.recall(origin, {}), Answer::Deny);
}

}  // namespace
}  // namespace orvane::platform
