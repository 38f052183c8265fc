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
      {{F::Location}, "\u2068a.example\u2069 wants to know your location."},
      {{F::Notifications}, "\u2068a.example\u2069 wants to show notifications."},
      {{F::Camera}, "\u2068a.example\u2069 wants to use your camera."},
      {{F::Microphone}, "\u2068a.example\u2069 wants to use your microphone."},
      {{F::Camera, F::Microphone},
       "\u2068a.example\u2069 wants to use your camera and microphone."},
      // No request asks for these together; each group still gets its
      // sentence.
      {{F::Location, F::Notifications, F::Camera},
       "\u2068a.example\u2069 wants to know your location. \u2068a.example\u2069 wants to show "
       "notifications. \u2068a.example\u2069 wants to use your camera."},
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

TEST(PermissionAnswers, OnlyNotificationAnswersAreKeptAndEachChangeOfThemIsReported) {
  PermissionAnswers answers;
  int reported = 0;
  answers.restore({{"https://news.example", Answer::Allow}});
  answers.on_kept_changed([&] { ++reported; });
  EXPECT_EQ(answers.recall("https://news.example", {F::Notifications}), Answer::Allow);

  answers.remember("https://maps.example", {F::Location}, Answer::Allow);
  EXPECT_EQ(reported, 0);
  answers.remember("https://spam.example", {F::Notifications}, Answer::Deny);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(answers.kept(),
            (std::map<std::string, Answer>{{"https://news.example", Answer::Allow},
                                           {"https://spam.example", Answer::Deny}}));

  // Forgetting a site forgets all its answers; the kept ones are reported.
  answers.remember("https://news.example", {F::Camera}, Answer::Deny);
  EXPECT_TRUE(answers.knows("https://news.example"));
  EXPECT_TRUE(answers.forget("https://news.example"));
  EXPECT_EQ(reported, 2);
  EXPECT_FALSE(answers.knows("https://news.example"));
  EXPECT_EQ(answers.recall("https://news.example", {F::Camera}), std::nullopt);
  EXPECT_EQ(answers.recall("https://news.example", {F::Notifications}), std::nullopt);
  // Nothing kept changes for a site with run-only answers, or none.
  EXPECT_TRUE(answers.forget("https://maps.example"));
  EXPECT_FALSE(answers.forget("https://never.example"));
  EXPECT_EQ(reported, 2);
  EXPECT_FALSE(answers.knows("https://maps.example"));
}

}  // namespace
}  // namespace orvane::platform
