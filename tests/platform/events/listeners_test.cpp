// Listeners belong to their document; documents a view has left stay while
// they may come back, and go when they cannot.
#include "platform/events/listeners.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane::platform {
namespace {

struct View {};
using Registry = BasicListenerRegistry<View>;

View view_a;
View view_b;
const View* const a = &view_a;
const View* const b = &view_b;

// "document:handler,handler;..." for one event, in delivery order.
std::string deliveries(const Registry& registry, const std::string& event) {
  std::string text;
  for (const auto& d : registry.for_event(event)) {
    if (!text.empty()) text += ';';
    text += (d.view == a ? "a/" : "b/") + d.document + ':';
    for (std::size_t i = 0; i < d.handlers.size(); ++i)
      text += (i ? "," : "") + std::to_string(d.handlers[i]);
  }
  return text;
}

TEST(ListenerRegistry, GroupsHandlersByDocumentInListenOrder) {
  Registry registry;
  registry.adopt_document(a, "one");
  EXPECT_TRUE(registry.add(a, "one", "tick", 3));
  EXPECT_TRUE(registry.add(a, "one", "tick", 1));
  EXPECT_TRUE(registry.add(a, "one", "tick", 3));  // the same listener twice is one
  EXPECT_TRUE(registry.add(a, "one", "tock", 2));
  registry.adopt_document(b, "two");
  EXPECT_TRUE(registry.add(b, "two", "tick", 1));
  EXPECT_EQ(deliveries(registry, "tick"), "a/one:1,3;b/two:1");
  EXPECT_EQ(deliveries(registry, "tock"), "a/one:2");
  EXPECT_EQ(deliveries(registry, "other"), "");
  EXPECT_EQ(registry.size(), 4u);

  registry.remove(a, "one", "tick", 1);
  registry.remove(a, "one", "tick", 99);    // never listened
  registry.remove(a, "nobody", "tick", 3);  // unknown document
  registry.remove(b, "one", "tick", 3);     // the same token in another view
  EXPECT_EQ(deliveries(registry, "tick"), "a/one:3;b/two:1");
  registry.remove(a, "one", "tick", 3);
  EXPECT_EQ(deliveries(registry, "tick"), "b/two:1");
  EXPECT_EQ(registry.size(), 2u);
}

TEST(ListenerRegistry, DocumentsLeftBehindKeepTheirListenersUntilTooFarBack) {
  Registry registry;
  registry.adopt_document(a, "first");
  EXPECT_TRUE(registry.add(a, "first", "tick", 1));
  // Away and back again: the first document speaks once more.
  registry.adopt_document(a, "second");
  EXPECT_TRUE(registry.add(a, "second", "tick", 1));
  registry.adopt_document(a, "first");
  EXPECT_EQ(deliveries(registry, "tick"), "a/first:1;a/second:1");

  // As many other documents as are kept: "first" is still among them.
  for (std::size_t i = 0; i + 1 < Registry::kKeptDocuments; ++i)
    registry.adopt_document(a, "page" + std::to_string(i));
  EXPECT_EQ(deliveries(registry, "tick"), "a/first:1;a/second:1");
  // One more pushes out "second", the longest silent; then "first".
  registry.adopt_document(a, "late");
  EXPECT_EQ(deliveries(registry, "tick"), "a/first:1");
  registry.adopt_document(a, "later");
  EXPECT_EQ(deliveries(registry, "tick"), "");
  EXPECT_EQ(registry.size(), 0u);
}

TEST(ListenerRegistry, ForgettingADocumentOrAViewDropsOnlyItsListeners) {
  Registry registry;
  registry.adopt_document(a, "one");
  EXPECT_TRUE(registry.add(a, "one", "tick", 1));
  registry.adopt_document(a, "two");
  EXPECT_TRUE(registry.add(a, "two", "tick", 2));
  registry.adopt_document(b, "three");
  EXPECT_TRUE(registry.add(b, "three", "tick", 3));

  registry.forget_document(a, "one");
  EXPECT_EQ(deliveries(registry, "tick"), "a/two:2;b/three:3");
  registry.forget_document(b, "two");  // not that view's
  EXPECT_EQ(deliveries(registry, "tick"), "a/two:2;b/three:3");
  registry.forget_view(b);
  EXPECT_EQ(deliveries(registry, "tick"), "a/two:2");
  // A document known again after it was forgotten starts empty.
  registry.adopt_document(a, "one");
  EXPECT_EQ(deliveries(registry, "tick"), "a/two:2");
  registry.forget_view(a);
  EXPECT_EQ(registry.size(), 0u);
}

TEST(ListenerRegistry, ADocumentsListenersAndTheirNamesAreBounded) {
  Registry registry;
  registry.adopt_document(a, "one");
  registry.adopt_document(b, "two");
  constexpr std::size_t cap = Registry::kMaxHandlersPerDocument;
  // Spread over many event names: the bound is the document's, not one
  // event's.
  for (std::size_t i = 0; i < cap; ++i)
    ASSERT_TRUE(registry.add(a, "one", "event-" + std::to_string(i % 100), i)) << i;
  auto refused = registry.add(a, "one", "event-1", cap);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManyListeners);
  // A handler already listening is still no change, at the bound too.
  EXPECT_TRUE(registry.add(a, "one", "event-7", 7));
  // Other documents have bounds of their own.
  EXPECT_TRUE(registry.add(b, "two", "tick", 1));
  EXPECT_EQ(registry.size(), cap + 1);
  // Stopping one listener makes room for one.
  registry.remove(a, "one", "event-7", 7);
  EXPECT_TRUE(registry.add(a, "one", "tick", cap));
  EXPECT_FALSE(registry.add(a, "one", "tick", cap + 1));
  EXPECT_EQ(deliveries(registry, "tick"), "a/one:" + std::to_string(cap) + ";b/two:1");
  // A document loaded again in its place starts with none.
  registry.forget_document(a, "one");
  EXPECT_TRUE(registry.add(a, "one", "tick", 1));
  EXPECT_EQ(registry.size(), 2u);
}

TEST(ListenerRegistry, TheNamesADocumentListensToAreBoundedInNumberAndLength) {
  Registry registry;
  registry.adopt_document(a, "one");
  for (std::size_t i = 0; i < Registry::kMaxEventsPerDocument; ++i)
    ASSERT_TRUE(registry.add(a, "one", "event-" + std::to_string(i), 1)) << i;
  // One name more is refused; more listeners on a name it has are not.
  auto refused = registry.add(a, "one", "one-more", 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManyListeners);
  EXPECT_TRUE(registry.add(a, "one", "event-0", 2));
  // A name is free again once nothing listens to it.
  registry.remove(a, "one", "event-5", 1);
  EXPECT_TRUE(registry.add(a, "one", "one-more", 1));
  EXPECT_EQ(deliveries(registry, "one-more"), "a/one:1");

  registry.adopt_document(b, "two");
  const std::string longest(Registry::kMaxEventNameBytes, 'e');
  EXPECT_TRUE(registry.add(b, "two", longest, 2));
  auto too_long = registry.add(b, "two", longest + "e", 3);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), kEventNameTooLong);
  EXPECT_EQ(deliveries(registry, longest + "e"), "");
}

}  // namespace
}  // namespace orvane::platform
