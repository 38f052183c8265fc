// The update rows' arguments as the page's invocations meet them.
#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"

namespace orvane::update {
namespace {

using platform::Json;
using UpdateArgs = testing::UpdateFixture;

TEST_F(UpdateArgs, RefusedArgumentsNameTheKeyAndTouchNothing) {
  const struct {
    const char* command;
    const char* payload;
    const char* error;
  } cases[] = {
      {"orvane_update_begin", R"({"fileName":"a.deb"})",
       "invalid args `filename` for command `orvane_update_begin`: command orvane_update_begin "
       "missing required key filename"},
      {"orvane_update_begin", R"({"filename":5})",
       "invalid args `filename` for command `orvane_update_begin`: invalid type: integer `5`, "
       "expected a string"},
      {"orvane_update_begin", R"({"filename":"a.deb","total":-1})",
       "invalid args `total` for command `orvane_update_begin`: invalid value: integer `-1`, "
       "expected u64"},
      {"orvane_update_begin", R"({"filename":"a.deb","total":1.5})",
       "invalid args `total` for command `orvane_update_begin`: invalid type: floating point "
       "`1.5`, expected u64"},
      {"orvane_update_begin", R"({"total":-1})",
       "invalid args `filename` for command `orvane_update_begin`: command orvane_update_begin "
       "missing required key filename"},
      {"orvane_update_chunk", R"({"data":null})",
       "invalid args `data` for command `orvane_update_chunk`: invalid type: null, expected a "
       "string"},
      {"orvane_update_chunk", R"({"data":["QQ=="]})",
       "invalid args `data` for command `orvane_update_chunk`: invalid type: a sequence, expected "
       "a string"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.payload);
    EXPECT_TRUE(answer.claimed);
    EXPECT_FALSE(answer.ok) << c.payload;
    EXPECT_EQ(answer.value, Json(c.error));
  }
  EXPECT_FALSE(exists(staging_dir()));
  EXPECT_EQ(chunk("QQ==").value, Json("no download in progress"));
}

TEST_F(UpdateArgs, AbsentOrNullTotalMeansUnknown) {
  for (const char* payload : {R"({"filename":"a.deb"})", R"({"filename":"a.deb","total":null})",
                              R"({"filename":"a.deb","total":0,"extra":true})"}) {
    auto begun = call("orvane_update_begin", payload);
    ASSERT_TRUE(begun.ok) << begun.value.dump();
    EXPECT_EQ(chunk("QQ==").value, Json(1));
  }
  const auto events = app.events();
  ASSERT_EQ(events.size(), 3u);
  for (const auto& event : events) {
    EXPECT_EQ(event.payload.dump(), R"({"received":1,"total":0,"percent":-1})");
  }
}

TEST_F(UpdateArgs, BytePayloadIsRefusedButInstallTakesAny) {
  auto answer = invoke(table, app, "orvane_update_chunk", platform::Bytes{'Q', 'Q'});
  EXPECT_EQ(answer.value, Json("invalid args `data` for command `orvane_update_chunk`: command "
                               "orvane_update_chunk expected a value for key data but the IPC "
                               "call used a bytes payload"));
  auto install = invoke(table, app, "orvane_update_install", platform::Bytes{1});
  EXPECT_EQ(install.value, Json("no download in progress"));
}

}  // namespace
}  // namespace orvane::update
