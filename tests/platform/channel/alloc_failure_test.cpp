// An allocation that fails anywhere in reading a request or in the command
// table still ends in one answer and never in an exception that escapes.
// Every allocation is made to fail in turn, the first, the second, and so
// on, until a run passes with none failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/channel/dispatch.h"
#include "platform/channel/wire.h"
#include "tests/platform/channel/fake_app.h"

namespace {
// Counts down the allocations on this thread; the one that reaches zero
// fails. Zero: nothing fails.
thread_local long t_fail_in = 0;
thread_local bool t_failed = false;
}  // namespace

void* operator new(std::size_t size) {
  if (t_fail_in > 0 && --t_fail_in == 0) {
    t_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orvane::platform {
namespace {

struct Disarm {
  ~Disarm() { t_fail_in = 0; }
};

TEST(AllocationFailure, TheCommandTableAnswersOnceWhicheverAllocationFails) {
  CommandTable table;
  table.add({"orvane_update_begin",
             {{"filename", ArgType::String, Presence::Required},
              {"total", ArgType::U64, Presence::Optional, std::uint64_t{0}}},
             [](const Args& args, AppHandle&) -> CommandResult {
               return Json(args.string("filename") + " " + std::to_string(args.u64("total")));
             }});
  testing::FakeApp app;
  long failures = 0;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    int answers = 0;
    bool ok = false;
    Json value;
    bool claimed = false;
    {
      Invocation invocation{"orvane_update_begin",
                            Json{{"filename", std::string(100, 'f') + ".deb"}, {"total", 5}}, app,
                            Responder([&](bool answered_ok, const Json& answered) {
                              const long armed = std::exchange(t_fail_in, 0);
                              ++answers;
                              ok = answered_ok;
                              value = answered;
                              t_fail_in = armed;
                            })};
      Disarm disarm;
      t_failed = false;
      t_fail_in = nth;
      EXPECT_NO_THROW(claimed = table.handle(invocation));
      t_fail_in = 0;
    }
    EXPECT_TRUE(claimed);
    EXPECT_EQ(answers, 1);
    if (!t_failed) {
      // Nothing failed: the real answer, and the sweep is done.
      EXPECT_TRUE(ok);
      EXPECT_EQ(value, std::string(100, 'f') + ".deb 5");
      break;
    }
    ++failures;
    if (!ok) {
      EXPECT_EQ(value, "command failed unexpectedly");
    }
  }
  EXPECT_GT(failures, 3);
}

// Reading a body fails with bad_alloc or not at all; what it does read is
// whole. (The platform's message boundary turns the exception into an
// answer.)
TEST(AllocationFailure, ReadingABodyEitherThrowsBadAllocOrReadsItWhole) {
  const std::string body = R"(J{"text":"hello","list":[1,2,{"k\ud800":"v"}]})";
  const Json expected = Json::parse(R"({"text":"hello","list":[1,2,{"k\ufffd":"v"}]})");
  long failures = 0;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    std::string text = body;
    Disarm disarm;
    t_failed = false;
    t_fail_in = nth;
    bool threw = false;
    std::optional<Result<Payload>> payload;
    try {
      payload.emplace(wire::read_body(std::move(text), nullptr, 0));
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    t_fail_in = 0;
    if (!t_failed) {
      ASSERT_TRUE(payload && *payload);
      EXPECT_EQ(std::get<Json>(**payload), expected);
      break;
    }
    ++failures;
    if (!threw) {
      // A failure the reader absorbed must not change what it reads.
      ASSERT_TRUE(payload && *payload);
      EXPECT_EQ(std::get<Json>(**payload), expected);
    }
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace orvane::platform
