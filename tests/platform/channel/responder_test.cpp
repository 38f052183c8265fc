// A responder answers a page exactly once, whatever is done with it: moved,
// replaced, destroyed unanswered, or ended by its own answer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/channel/command.h"

namespace orvane::platform {
namespace {

// One call of the responder's callback, with the value copied out of the reference it came by, so
// whole lists of answers can be compared later.
struct Answer {
  bool ok;
  Json value;
  bool operator==(const Answer&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints each answer as
// text instead of raw bytes.
void PrintTo(const Answer& answer, std::ostream* out) {
  *out << (answer.ok ? "ok " : "error ") << answer.value.dump();
}

// The callback keeps a reference to `answers`, so that vector must outlive the responder:
// destroying an unanswered one still adds an entry.
Responder recording(std::vector<Answer>& answers) {
  return Responder([&answers](bool ok, const Json& value) { answers.push_back({ok, value}); });
}

TEST(Responder, AnswersOnceWhateverIsDoneWithIt) {
  const Answer no_response{false, Json(kNoResponse)};
  const struct {
    const char* name;
    void (*use)(Responder&);
    bool answered_after;
    std::vector<Answer> expected;  // once the responder is gone too
  } cases[] = {
      {"resolved, then answered again",
       [](Responder& r) {
         r.resolve(Json(1));
         r.reject("late");
         r.resolve(Json(2));
       },
       true,
       {{true, Json(1)}}},
      {"rejected", [](Responder& r) { r.reject("no"); }, true, {{false, Json("no")}}},
      {"left alone", [](Responder&) {}, false, {no_response}},
      {"moved out and the move answered",
       [](Responder& r) {
         Responder taken = std::move(r);
         EXPECT_FALSE(taken.answered());
         taken.resolve(Json("moved"));
       },
       true,
       {{true, Json("moved")}}},
      {"moved out and the move dropped",
       [](Responder& r) { Responder taken = std::move(r); },
       true,
       {no_response}},
      {"moved into itself",
       [](Responder& r) {
         // Moving into itself must neither send the no-response answer early nor lose the
         // callback: `answered()` stays false, and the one answer comes at destruction.
         Responder& same = r;
         r = std::move(same);
       },
       false,
       {no_response}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block, so the list is still alive when the responder's destructor
    // adds its answer.
    std::vector<Answer> answers;
    {
      Responder responder = recording(answers);
      EXPECT_FALSE(responder.answered());
      c.use(responder);
      EXPECT_EQ(responder.answered(), c.answered_after);
    }
    EXPECT_EQ(answers, c.expected);
  }
}

// Replacement differs from destruction: the first callback gets nothing at all, not even
// `kNoResponse`.
TEST(Responder, AReplacedResponderIsDroppedUnansweredAndTheNewOneAnswers) {
  std::vector<Answer> first;
  std::vector<Answer> second;
  {
    Responder responder = recording(first);
    responder = recording(second);
    responder.resolve(Json(true));
  }
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, (std::vector<Answer>{{true, Json(true)}}));
}

// The answer may end whatever holds the responder, the responder with it.
TEST(Responder, AnAnswerThatEndsItsOwnResponderIsGivenOnce) {
  std::vector<Answer> answers;
  auto owner = std::make_unique<std::optional<Responder>>();
  owner->emplace([&](bool ok, const Json& value) {
    // The answer is recorded before the reset, which destroys the responder while its `resolve` is
    // still running.
    answers.push_back({ok, value});
    owner.reset();
  });
  (*owner)->resolve(Json("last"));
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(answers, (std::vector<Answer>{{true, Json("last")}}));
}

}  // namespace
}  // namespace orvane::platform
