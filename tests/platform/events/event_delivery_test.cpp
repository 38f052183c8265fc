// Events reach the showing document as answers to its waits: at once when a
// wait is posted, queued (within bounds) while the next is on its way, and
// never to a document that is away or gone.
#include "platform/events/event_delivery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/events/event_outbox.h"

namespace orvane::platform {
namespace {

// What became of each wait, in order: "name:a,b" for an answer with events
// a and b, "name:let go" for one destroyed unanswered.
class Log {
 public:
  std::unique_ptr<EventWait> wait(const std::string& name) {
    return std::make_unique<Wait>(*this, name);
  }
  std::vector<std::string> entries;

 private:
  class Wait final : public EventWait {
   public:
    Wait(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~Wait() override {
      if (!m_answered) m_log.entries.push_back(m_name + ":let go");
    }
    void answer(std::vector<std::string> messages) override {
      ASSERT_FALSE(m_answered) << m_name << " answered twice";
      ASSERT_FALSE(messages.empty()) << m_name << " answered with nothing";
      m_answered = true;
      std::string text = m_name + ":";
      for (std::size_t i = 0; i < messages.size(); ++i) text += (i ? "," : "") + messages[i];
      m_log.entries.push_back(text);
    }

   private:
    Log& m_log;
    std::string m_name;
    bool m_answered = false;
  };
};

using Entries = std::vector<std::string>;

TEST(EventDelivery, AWaitTakesWhatCameSinceTheLastAnswerInOrder) {
  Log log;
  EventDelivery delivery;
  delivery.wait("doc", log.wait("w1"));
  delivery.push("doc", "a");  // answers w1 at once
  delivery.push("doc", "b");  // no wait posted: queued
  delivery.push("doc", "c");
  EXPECT_EQ(delivery.queued(), 2u);
  delivery.wait("doc", log.wait("w2"));  // answered at once with the queue
  EXPECT_FALSE(delivery.waiting());
  delivery.wait("doc", log.wait("w3"));  // held: nothing queued
  EXPECT_TRUE(delivery.waiting());
  delivery.push("doc", "d");
  EXPECT_EQ(log.entries, (Entries{"w1:a", "w2:b,c", "w3:d"}));
  EXPECT_EQ(delivery.dropped(), 0u);
}

TEST(EventDelivery, OnlyTheShowingDocumentGetsEvents) {
  Log log;
  EventDelivery delivery;
  // Before any document waits, no one is showing.
  delivery.push("one", "early");
  EXPECT_EQ(delivery.queued(), 0u);

  delivery.wait("one", log.wait("one#1"));
  delivery.push("two", "not showing");
  delivery.push("one", "a");
  delivery.push("one", "queued for one");
  // Another document of the view waits: the first one is not showing any
  // more, and what was queued for it will never be delivered.
  delivery.wait("two", log.wait("two#1"));
  EXPECT_EQ(delivery.showing(), "two");
  EXPECT_EQ(delivery.queued(), 0u);
  delivery.push("one", "after it left");
  EXPECT_TRUE(delivery.take("one").empty());
  delivery.push("two", "b");
  // Back from the cache: it waits again and gets only what comes now.
  delivery.wait("one", log.wait("one#2"));
  delivery.push("one", "c");
  EXPECT_EQ(log.entries, (Entries{"one#1:a", "two#1:b", "one#2:c"}));
}

TEST(EventDelivery, WaitsAreLetGoWhenTheirDocumentLeavesOrIsReplaced) {
  const struct {
    const char* name;
    void (*act)(EventDelivery&, Log&);
    Entries after;
  } cases[] = {
      {"away or gone", [](EventDelivery& d, Log&) { d.hide("doc"); }, {"w:let go"}},
      {"another hides", [](EventDelivery& d, Log&) { d.hide("other"); }, {}},
      {"newer wait of the same document",
       [](EventDelivery& d, Log& log) { d.wait("doc", log.wait("newer")); },
       {"w:let go"}},
      {"another document waits",
       [](EventDelivery& d, Log& log) { d.wait("other", log.wait("other")); },
       {"w:let go"}},
      {"window closes", [](EventDelivery& d, Log&) { d.close(); }, {"w:let go"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    {
      EventDelivery delivery;
      delivery.wait("doc", log.wait("w"));
      c.act(delivery, log);
      EXPECT_EQ(log.entries, c.after);
    }
  }

  // Hidden, a document queues nothing; closed, a view lets every later
  // wait go at once and takes no events.
  Log log;
  EventDelivery delivery;
  delivery.wait("doc", log.wait("w1"));
  delivery.push("doc", "a");
  delivery.push("doc", "queued");
  delivery.hide("doc");
  EXPECT_EQ(delivery.queued(), 0u);
  delivery.push("doc", "while away");
  EXPECT_EQ(delivery.queued(), 0u);
  delivery.close();
  delivery.wait("doc", log.wait("after close"));
  delivery.push("doc", "late");
  EXPECT_EQ(log.entries, (Entries{"w1:a", "after close:let go"}));
}

TEST(EventDelivery, TheQueueKeepsTheNewestWithinItsBounds) {
  Log log;
  EventDelivery delivery;
  delivery.wait("doc", log.wait("first"));
  delivery.push("doc", "answered");
  const std::size_t total = wire::kMaxQueuedEvents + 5;
  for (std::size_t i = 0; i < total; ++i) delivery.push("doc", std::to_string(i));
  EXPECT_EQ(delivery.queued(), wire::kMaxQueuedEvents);
  EXPECT_EQ(delivery.dropped(), 5u);
  auto kept = delivery.take("doc");
  ASSERT_EQ(kept.size(), wire::kMaxQueuedEvents);
  EXPECT_EQ(kept.front(), "5");
  EXPECT_EQ(kept.back(), std::to_string(total - 1));
  EXPECT_EQ(delivery.queued(), 0u);

  // By size: two messages of more than half the limit do not fit together;
  // one over the whole limit is kept alone, as the newest.
  const std::string half(wire::kMaxQueuedBytes / 2 + 1, 'h');
  delivery.push("doc", "small");
  delivery.push("doc", half);
  delivery.push("doc", half + "!");
  kept = delivery.take("doc");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], half + "!");
  const std::string whole(wire::kMaxQueuedBytes + 1, 'w');
  delivery.push("doc", "small");
  delivery.push("doc", whole);
  kept = delivery.take("doc");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size(), whole.size());
  // The byte count starts again from nothing once taken.
  delivery.push("doc", half);
  delivery.push("doc", "x");
  EXPECT_EQ(delivery.take("doc"), (Entries{half, "x"}));
}

TEST(EventOutbox, HoldsWhatABatchRaisesWithinTheQueuesBounds) {
  EventOutbox outbox("doc");
  EXPECT_TRUE(outbox.accepts("doc"));
  EXPECT_FALSE(outbox.accepts("other"));
  const std::size_t total = wire::kMaxQueuedEvents + 3;
  for (std::size_t i = 0; i < total; ++i) outbox.hold(std::to_string(i));
  EXPECT_EQ(outbox.dropped(), 3u);
  auto held = outbox.take();
  ASSERT_EQ(held.size(), wire::kMaxQueuedEvents);
  EXPECT_EQ(held.front(), "3");
  EXPECT_EQ(held.back(), std::to_string(total - 1));
  // Held on after a take, and let go whole at the close.
  outbox.hold("late");
  EXPECT_EQ(outbox.close(), (Entries{"late"}));
  EXPECT_FALSE(outbox.accepts("doc"));
}

}  // namespace
}  // namespace orvane::platform
