// Answers of batched requests that come after their batch's answer: each
// goes out once, through the collect that asks for it, whichever comes
// first, and what nothing will ever ask for is not kept.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/channel/late_answers.h"

namespace orvane::platform {
namespace {

struct Sent {
  std::vector<std::string> texts;
  LateAnswers::Send to() {
    return [this](std::string text) { texts.push_back(std::move(text)); };
  }
};

TEST(LateAnswers, AnAnswerGoesOutOnceWhicheverOfItAndItsCollectComesFirst) {
  LateAnswers late(8);
  Sent sent;
  // Answer first, then collect.
  ASSERT_TRUE(late.expect("doc", "1"));
  late.answer("doc", "1", "one");
  EXPECT_TRUE(sent.texts.empty());
  late.collect("doc", "1", sent.to());
  // Collect first, then answer.
  ASSERT_TRUE(late.expect("doc", "2"));
  late.collect("doc", "2", sent.to());
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"one"}));
  late.answer("doc", "2", "two");
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(late.size(), 0u);

  // Both are gone: a second answer or collect finds nothing.
  late.answer("doc", "2", "again");
  late.collect("doc", "2", sent.to());
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"one", "two", ""}));
}

TEST(LateAnswers, RequestsAreTheirDocumentsAndCollectedOnce) {
  LateAnswers late(8);
  Sent sent;
  ASSERT_TRUE(late.expect("doc", "1"));
  ASSERT_TRUE(late.expect("other", "1"));
  // Asked for twice: the second ask is answered at once as unknown, and
  // the first still gets the answer.
  late.collect("doc", "1", sent.to());
  late.collect("doc", "1", sent.to());
  EXPECT_EQ(sent.texts, (std::vector<std::string>{""}));
  late.answer("other", "1", "theirs");
  late.answer("doc", "1", "mine");
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"", "mine"}));
  late.collect("other", "1", sent.to());
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"", "mine", "theirs"}));
  // Not expected: an answer nothing waits for is not kept.
  late.answer("doc", "9", "stray");
  EXPECT_EQ(late.size(), 0u);
}

TEST(LateAnswers, HoldsNoMoreThanItsLimitAndForgetsADocumentGoneForGood) {
  LateAnswers late(3);
  ASSERT_TRUE(late.expect("doc", "1"));
  ASSERT_TRUE(late.expect("doc", "2"));
  ASSERT_TRUE(late.expect("other", "1"));
  EXPECT_FALSE(late.expect("doc", "3"));
  Sent sent;
  late.collect("doc", "1", sent.to());
  late.answer("doc", "2", "kept");
  late.forget("doc");
  EXPECT_EQ(late.size(), 1u);
  // The forgotten document's collect went with it, unsent.
  late.answer("doc", "1", "too late");
  EXPECT_TRUE(sent.texts.empty());
  EXPECT_TRUE(late.expect("doc", "3"));
}

TEST(LateAnswers, MakesRoomByDroppingWhatWasNeverCollected) {
  // Everything uncollected counts as never to be collected.
  LateAnswers late(2, std::chrono::seconds(0));
  Sent sent;
  ASSERT_TRUE(late.expect("gone", "1"));
  ASSERT_TRUE(late.expect("doc", "1"));
  late.collect("doc", "1", sent.to());
  // Full: the one never collected goes, the collected one stays.
  ASSERT_TRUE(late.expect("doc", "2"));
  EXPECT_EQ(late.size(), 2u);
  late.answer("doc", "1", "kept");
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"kept"}));
  late.collect("gone", "1", sent.to());
  EXPECT_EQ(sent.texts, (std::vector<std::string>{"kept", ""}));

  // Those that may still be collected are not dropped.
  LateAnswers patient(1);
  ASSERT_TRUE(patient.expect("doc", "1"));
  EXPECT_FALSE(patient.expect("doc", "2"));
}

}  // namespace
}  // namespace orvane::platform
