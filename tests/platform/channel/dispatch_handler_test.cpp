// The handler's contract with the platform: exact names, one answer per
// claimed invocation, and unknown names left to the platform.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/channel/dispatch.h"
#include "tests/platform/channel/fake_app.h"

namespace orvane::platform {
namespace {

using testing::FakeApp;
using testing::invoke;
using testing::invoke_json;

// Success carrying null, which the page must be able to tell from a failure: ok is true and the
// value is null.
CommandResult answer_null(const Args&, AppHandle&) { return Json(nullptr); }

CommandTable speech_like_table() {
  CommandTable table;
  // Fields left out of a row keep their defaults, so these two declare no arguments and accept
  // whatever payload comes.
  table.add(std::vector<CommandRow>{
      {.name = "tts_stop", .body = answer_null},
      {.name = "tts_available",
       .body = [](const Args&, AppHandle&) -> CommandResult { return Json(true); }},
  });
  return table;
}

TEST(CommandTableNames, OnlyTheExactNameIsClaimed) {
  CommandTable table = speech_like_table();
  FakeApp app;
  // Each differs from a real name by case, blanks, a missing end or an extra character. The last
  // is built with an explicit length of 9 to keep its trailing NUL; made from the plain literal it
  // would stop at the NUL and equal \"tts_stop\".
  const std::string near_misses[] = {
      "TTS_STOP", "tts_stop ", " tts_stop", "tts_sto",    "tts_stopx",
      "Tts_stop", "",          "tts_",      "tts_stop\n", std::string("tts_stop\0", 9)};
  for (const std::string& name : near_misses) {
    auto answer = invoke(table, app, name, Json::object());
    EXPECT_FALSE(answer.claimed) << '"' << name << '"';
    EXPECT_EQ(answer.answers, 0) << '"' << name << '"';
    // The responder must be left unanswered, because the platform still has to answer a name the
    // table does not claim.
    EXPECT_TRUE(answer.responder_still_open) << '"' << name << '"';
  }
  auto exact = invoke(table, app, "tts_stop", Json::object());
  EXPECT_TRUE(exact.claimed);
  EXPECT_EQ(exact.answers, 1);
  EXPECT_TRUE(exact.ok);
  EXPECT_EQ(exact.value, Json(nullptr));
}

TEST(CommandTableNames, RowsFromSeveralSubsystemsAreServed) {
  CommandTable table = speech_like_table();
  // A second add extends the table: the earlier rows stay, and names() lists all three in the
  // order they were added.
  table.add(std::vector<CommandRow>{
      {.name = "orvane_update_install",
       .body = [](const Args&, AppHandle&) { return CommandResult(Json("done")); }}});
  FakeApp app;
  EXPECT_EQ(table.names(),
            (std::vector<std::string_view>{"tts_stop", "tts_available", "orvane_update_install"}));
  EXPECT_EQ(invoke(table, app, "orvane_update_install", Json::object()).value, Json("done"));
  EXPECT_EQ(invoke(table, app, "tts_available", Json::parse(R"({"extra":1})")).value, Json(true));
  // A prefix of a registered name is not a match either.
  EXPECT_FALSE(invoke(table, app, "orvane_update", Json::object()).claimed);
}

TEST(CommandTableAnswers, ExactlyOneAnswerOnEveryPath) {
  // Shared by the four bodies through reference captures, so it is declared before the table that
  // stores them and outlives it.
  int body_runs = 0;
  CommandTable table;
  table.add({"succeeds", {}, [&](const Args&, AppHandle&) -> CommandResult {
               ++body_runs;
               return Json(42);
             }});
  table.add({"fails", {}, [&](const Args&, AppHandle&) -> CommandResult {
               ++body_runs;
               return fail("no tts backend");
             }});
  table.add({"throws", {}, [&](const Args&, AppHandle&) -> CommandResult {
               ++body_runs;
               // The exception's own text does not reach the page; the expected answer is a fixed
               // sentence without \"boom\".
               throw std::runtime_error("boom");
             }});
  table.add({"needs_text",
             {{"text", ArgType::String, Presence::Required}},
             [&](const Args&, AppHandle&) -> CommandResult {
               ++body_runs;
               return Json(nullptr);
             }});
  FakeApp app;

  struct Expectation {
    const char* command;
    bool ok;
    Json value;
  };
  const Expectation expectations[] = {
      {"succeeds", true, Json(42)},
      {"fails", false, Json("no tts backend")},
      {"throws", false, Json("command failed unexpectedly")},
      {"needs_text", false,
       Json("invalid args `text` for command `needs_text`: command needs_text missing required key "
            "text")},
  };
  // Every command gets an empty object, which suits the first three and leaves `needs_text`
  // without its required key. Three bodies run in total.
  for (const auto& e : expectations) {
    auto answer = invoke(table, app, e.command, Json::object());
    EXPECT_TRUE(answer.claimed) << e.command;
    EXPECT_EQ(answer.answers, 1) << e.command;
    EXPECT_EQ(answer.ok, e.ok) << e.command;
    EXPECT_EQ(answer.value, e.value) << e.command;
  }
  // An argument error keeps the body from running.
  EXPECT_EQ(body_runs, 3);
}

// The event has to show up in the very FakeApp passed to the invocation, which proves that the
// body was given that application.
TEST(CommandTableAnswers, BodyReceivesTheInvocationsApplication) {
  CommandTable table;
  table.add({"emit",
             {{"text", ArgType::String, Presence::Required}},
             [](const Args& args, AppHandle& app) -> CommandResult {
               app.emit("orvane://test", Json{{"text", args.string("text")}});
               return Json(nullptr);
             }});
  FakeApp app;
  auto answer = invoke_json(table, app, "emit", R"({"text":"hi"})");
  EXPECT_TRUE(answer.ok);
  auto events = app.events();
  // Stops the test before the indexing below if nothing was emitted.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "orvane://test");
  EXPECT_EQ(events[0].payload.dump(), R"({"text":"hi"})");
}

}  // namespace
}  // namespace orvane::platform
