// Rows that answer later: the table hands the responder over and the page is
// still answered exactly once on every path.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/channel/dispatch.h"
#include "tests/platform/channel/fake_app.h"

namespace orvane::platform {
namespace {

using testing::FakeApp;

struct Recorded {
  int answers = 0;
  bool ok = false;
  Json value;
};

// Runs `command` through `table`; the invocation ends before this returns,
// as it does on the platform once the handler is back.
bool handle(const CommandTable& table, AppHandle& app, const std::string& command, Json args,
            Recorded& recorded) {
  Invocation invocation{command, Payload(std::move(args)), app,
                        Responder([&recorded](bool ok, const Json& value) {
                          ++recorded.answers;
                          recorded.ok = ok;
                          recorded.value = value;
                        })};
  return table.handle(invocation);
}

TEST(DeferredRows, AnswerOnceWhateverTheBodyDoes) {
  std::vector<Responder> kept;
  CommandTable table;
  table.add(std::vector<CommandRow>{
      {.name = "keeps",
       .args = {{"n", ArgType::U64, Presence::Required}},
       .deferred = [&kept](const Args&, AppHandle&,
                           Responder& responder) { kept.push_back(std::move(responder)); }},
      {.name = "throws",
       .deferred = [](const Args&, AppHandle&, Responder&) { throw std::runtime_error("no"); }},
      {.name = "drops", .deferred = [](const Args&, AppHandle&, Responder&) {}},
      {.name = "answers",
       .deferred = [](const Args&, AppHandle&,
                      Responder& responder) { responder.resolve(Json(7)); }},
  });
  FakeApp app;

  Recorded later;
  ASSERT_TRUE(handle(table, app, "keeps", {{"n", 1}}, later));
  EXPECT_EQ(later.answers, 0);
  ASSERT_EQ(kept.size(), 1u);
  kept[0].resolve(Json("done"));
  kept[0].resolve(Json("again"));
  EXPECT_EQ(later.answers, 1);
  EXPECT_EQ(later.value, Json("done"));

  const struct {
    const char* command;
    Json args;
    bool ok;
    Json value;
  } cases[] = {
      {"keeps", {{"n", "x"}}, false,
       Json("invalid args `n` for command `keeps`: invalid type: string \"x\", expected u64")},
      {"throws", Json::object(), false, Json("command failed unexpectedly")},
      {"drops", Json::object(), false, Json(kNoResponse)},
      {"answers", Json::object(), true, Json(7)},
  };
  for (const auto& c : cases) {
    Recorded recorded;
    ASSERT_TRUE(handle(table, app, c.command, c.args, recorded)) << c.command;
    EXPECT_EQ(recorded.answers, 1) << c.command;
    EXPECT_EQ(recorded.ok, c.ok) << c.command;
    EXPECT_EQ(recorded.value, c.value) << c.command;
  }
  // The bad argument never reached the body.
  EXPECT_EQ(kept.size(), 1u);
}

}  // namespace
}  // namespace orvane::platform
