/*
 * Checks that an exception thrown inside with_lock closes the slot for good. The first test runs
 * its own bodies on a slot of its own. The second poisons the slot that the update commands share
 * through the app state, then sends each command a request. Both also check that nothing happened
 * after the poisoning: a body that must not run, and staged files that must not change.
 */
#include "update/download_slot.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/update/update_fixture.h"

namespace orvane::update {
namespace {

using platform::Json;

TEST(DownloadSlot, BodyThatThrowsPoisonsTheSlotForGood) {
  DownloadSlot slot(testing::kProgramFolder);
  auto first = slot.with_lock([](std::optional<PendingDownload>& pending) -> Result<int> {
    pending = PendingDownload{};
    pending->path = "/x";
    pending->total = 1;
    return 7;
  });
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 7);
  EXPECT_FALSE(slot.poisoned());

  auto failed = slot.with_lock([](std::optional<PendingDownload>& pending) -> Result<int> {
    // The change comes before the throw, so the download is left half updated; this is the state
    // that later callers must not get to see.
    pending->received = 5;
    throw std::runtime_error("disk on fire");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "state poisoned");
  EXPECT_TRUE(slot.poisoned());

  int runs = 0;
  auto later = slot.with_lock([&](std::optional<PendingDownload>&) -> Result<void> {
    ++runs;
    return {};
  });
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), "state poisoned");
  EXPECT_EQ(runs, 0);
}

using PoisonedSlot = testing::UpdateFixture;

TEST_F(PoisonedSlot, EveryUpdateCommandAnswersStatePoisoned) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));

  auto slot = app.state().get<DownloadSlot>();
  (void)slot->with_lock(
      [](std::optional<PendingDownload>&) -> Result<void> { throw std::bad_alloc(); });
  // with_lock turned the exception into an error result, so the test goes on and only the flag
  // tells what happened.
  ASSERT_TRUE(slot->poisoned());

  const struct {
    const char* command;
    const char* payload;
  } calls[] = {
      {"orvane_update_chunk", R"({"data":"REVG"})"},
      {"orvane_update_install", R"({})"},
      {"orvane_update_begin", R"({"filename":"b.deb","total":3})"},
      // The same name as the staged file: refused before it is emptied.
      {"orvane_update_begin", R"({"filename":"a.deb"})"},
  };
  for (const auto& c : calls) {
    auto answer = call(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.value, Json("state poisoned")) << c.command;
  }
  // Decoding comes before the lock, so a bad piece is still named as such.
  EXPECT_EQ(chunk("!!").value, Json("bad base64"));
  // Neither the "DEF" of the refused chunk nor the emptying by a second begin reached the file.
  EXPECT_EQ(read_file(staged("a.deb")), "ABC");
  EXPECT_FALSE(exists(staged("b.deb")));
  EXPECT_TRUE(app.exit_requests().empty());
}

}  // namespace
}  // namespace orvane::update
