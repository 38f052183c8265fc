#include "platform/channel/channel_gtk.h"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/app.h"
#include "platform/operations/builtin_operations_gtk.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/main_thread.h"
#include "platform/url/url.h"
#include "platform/channel/wire.h"

namespace orvane::platform {

namespace {

// Script strings come out of the engine as UTF-8, except that a lone
// surrogate the page put into a string comes out as bytes that are not
// UTF-8; those are replaced, so every later use of the text is safe. Most
// text (an installer piece always) is ASCII, checked far faster than by a
// full validation.
bool is_ascii(std::string_view text) {
  // Eight bytes at a time: a piece is megabytes.
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080u) == 0;
}

// As bytes, with their length: a page's string may hold NUL characters.
std::string_view view_of(GBytes* bytes) {
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return {data ? data : "", size};
}

std::string utf8_of(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  const std::string_view view = view_of(bytes.get());
  if (is_ascii(view)) return std::string(view);
  return utf8_replace_ill_formed(view);
}

// A script string's length in UTF-16 units, read without copying the string
// out of the engine. Each unit is at least one byte of its UTF-8, so a
// message longer in units than the request limit is refused unread.
double units_of(JSCValue* string) {
  auto length = adopt(jsc_value_object_get_property(string, "length"));
  return length ? jsc_value_to_double(length.get()) : 0;
}

// The long strings beside a request: elements 1.. of the relay's array,
// each read only when the placeholder that names it is reached.
class ScriptPieces final : public wire::Pieces {
 public:
  explicit ScriptPieces(JSCValue* array) : m_array(array) {
    if (!m_array) return;
    auto length = adopt(jsc_value_object_get_property(m_array, "length"));
    const gint32 n = length ? jsc_value_to_int32(length.get()) : 0;
    m_count = n > 1 ? std::size_t(n - 1) : 0;
  }
  std::size_t count() const override { return m_count; }
  // What the pieces' lengths add to a message's, before any is read.
  double units() const {
    double total = 0;
    for (std::size_t i = 0; i < m_count; ++i) {
      auto item = adopt(jsc_value_object_get_property_at_index(m_array, guint(i + 1)));
      if (item && jsc_value_is_string(item.get())) total += units_of(item.get());
    }
    return total;
  }
  std::optional<std::string> take(std::size_t index) override {
    if (index >= m_count) return std::nullopt;
    auto item = adopt(jsc_value_object_get_property_at_index(m_array, guint(index + 1)));
    if (!item || !jsc_value_is_string(item.get())) return std::nullopt;
    return utf8_of(item.get());
  }

 private:
  JSCValue* m_array;
  std::size_t m_count = 0;
};

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

GObjectPtr<JSCValue> string_array(JSCContext* context, const std::vector<std::string>& items) {
  std::vector<const char*> strings;
  strings.reserve(items.size() + 1);
  for (const auto& item : items) strings.push_back(item.c_str());
  strings.push_back(nullptr);
  return adopt(jsc_value_new_array_from_strv(context, strings.data()));
}

// A relay's wait, held until events come for its document. Let go, it is
// answered with null, which tells the relay to post no further wait.
class ReplyWait final : public EventWait {
 public:
  ReplyWait(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit_script_message_reply_ref(reply)), m_context(retain(context)) {}
  ~ReplyWait() override {
    if (!m_reply) return;
    auto nothing = adopt(jsc_value_new_null(m_context.get()));
    webkit_script_message_reply_return_value(m_reply.get(), nothing.get());
  }
  ReplyWait(const ReplyWait&) = delete;
  ReplyWait& operator=(const ReplyWait&) = delete;

  void answer(std::vector<std::string> messages) override {
    auto batch = string_array(m_context.get(), messages);
    webkit_script_message_reply_return_value(m_reply.get(), batch.get());
    m_reply.reset();
  }

 private:
  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> m_reply;
  GObjectPtr<JSCContext> m_context;
};

// What a call's answer takes along for its document, ahead of itself.
struct AnswerEvents {
  std::weak_ptr<EventDelivery> delivery;  // the window's; gone with it
  std::string document;
  std::shared_ptr<EventOutbox> outbox;  // held while the request is handled
  // The outbox is its batch's, which holds on for the requests after this.
  bool batched = false;
};

// Events queued or held for the sending document, those queued first.
std::vector<std::string> take_events(AnswerEvents& along) {
  std::vector<std::string> events;
  if (auto delivery = along.delivery.lock()) events = delivery->take(along.document);
  if (along.outbox)
    for (auto& message : along.batched ? along.outbox->take() : along.outbox->close())
      events.push_back(std::move(message));
  return events;
}

// Answers one message with `text`, the events for its document ahead of it.
void send_answer(WebKitScriptMessageReply* reply, JSCContext* context, AnswerEvents& along,
                 std::string text) {
  std::vector<std::string> events = take_events(along);
  GObjectPtr<JSCValue> answer;
  if (events.empty()) {
    answer = adopt(jsc_value_new_string(context, text.c_str()));
  } else {
    events.push_back(std::move(text));
    answer = string_array(context, events);
  }
  webkit_script_message_reply_return_value(reply, answer.get());
}

// An answer given on another thread is written out there and sent, and the
// last references dropped, from the main loop: the reply, its context and
// the events are the main thread's.
// `Pending` holds the call's `id` and sends its answer text with `send`;
// the responder holds nothing else, so that making one for every call costs
// that one allocation.
template <class Pending>
Responder main_thread_responder(std::shared_ptr<Pending> pending) {
  return Responder([pending = std::move(pending)](bool ok, const Json& value) mutable {
    std::string text = wire::answer(pending->id, ok, value);
    if (on_main_thread()) {
      pending->send(std::move(text));
      return;
    }
    // A responder answers once, so its handles move to the one answer.
    post_to_main([pending = std::move(pending), text = std::move(text)]() mutable {
      pending->send(std::move(text));
    });
  });
}

using SharedReply = std::shared_ptr<WebKitScriptMessageReply>;

SharedReply share(WebKitScriptMessageReply* reply) {
  return SharedReply(webkit_script_message_reply_ref(reply), ReplyUnref{});
}

// Keeps the reply and its script context alive until the one answer is sent.
// Events queued or held for the sending document go in the same message,
// ahead of the answer: those queued came before those held.
Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context, Json id,
                        AnswerEvents along = {}) {
  // What the answer needs, in one allocation.
  struct PendingAnswer {
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
    GObjectPtr<JSCContext> context;
    Json id;
    AnswerEvents along;
    void send(std::string text) { send_answer(reply.get(), context.get(), along, std::move(text)); }
  };
  return main_thread_responder(std::make_shared<PendingAnswer>(PendingAnswer{
      std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>(webkit_script_message_reply_ref(reply)),
      retain(context), std::move(id), std::move(along)}));
}

// The one answer of a batch: an item per request, sent once every request
// has answered or the batch has been handled whole, whichever is later.
// Requests still being handled then are answered through the relay's
// collect (LateAnswers).
class BatchReply {
 public:
  BatchReply(WebKitScriptMessageReply* reply, JSCContext* context, std::size_t count,
             std::weak_ptr<LateAnswers> late)
      : m_reply(share(reply)), m_context(retain(context)), m_slots(count), m_late(std::move(late)) {}

  Responder responder(const std::shared_ptr<BatchReply>& self, std::size_t index, Json id,
                      AnswerEvents along) {
    m_slots[index].id = id.dump();
    m_slots[index].document = along.document;
    struct PendingItem {
      std::shared_ptr<BatchReply> batch;
      std::size_t index;
      Json id;
      AnswerEvents along;
      void send(std::string text) { batch->answered(index, along, std::move(text)); }
    };
    return main_thread_responder(
        std::make_shared<PendingItem>(PendingItem{self, index, std::move(id), std::move(along)}));
  }
  // A request the relay answers itself, with `message`.
  void refuse(std::size_t index, std::string_view message) {
    fill(index, wire::batch_item_unanswered(message));
  }
  bool answered(std::size_t index) const { return m_slots[index].filled; }

  // Every request has been handled: those that have not answered wait to
  // be collected, and the batch is answered.
  void seal() {
    auto late = m_late.lock();
    for (auto& slot : m_slots) {
      if (slot.filled) continue;
      slot.filled = true;
      slot.late = late && late->expect(slot.document, slot.id);
      slot.item = wire::batch_item_unanswered(slot.late ? "" : wire::kTooManyWaiting);
    }
    m_sealed = true;
    std::vector<std::string> items;
    items.reserve(m_slots.size());
    for (auto& slot : m_slots) items.push_back(std::move(slot.item));
    auto answer = adopt(jsc_value_new_string(m_context.get(), wire::batch_answer(items).c_str()));
    webkit_script_message_reply_return_value(m_reply.get(), answer.get());
    m_reply.reset();
    m_context.reset();
  }

 private:
  struct Slot {
    std::string id;
    std::string document;
    std::string item;
    bool filled = false;
    bool late = false;
  };

  void fill(std::size_t index, std::string item) {
    Slot& slot = m_slots[index];
    if (slot.filled) return;
    slot.item = std::move(item);
    slot.filled = true;
  }
  void answered(std::size_t index, AnswerEvents& along, std::string text) {
    Slot& slot = m_slots[index];
    if (!m_sealed) {
      fill(index, wire::batch_item(take_events(along), text));
      return;
    }
    // Answered at once as too busy: this later answer is not sent.
    if (!slot.late) return;
    if (auto late = m_late.lock()) late->answer(slot.document, slot.id, std::move(text));
  }

  SharedReply m_reply;
  GObjectPtr<JSCContext> m_context;
  std::vector<Slot> m_slots;
  std::weak_ptr<LateAnswers> m_late;
  bool m_sealed = false;
};

// Holds the window's events for one document while its request is handled;
// whatever the handler has not answered by the end is sent on its own.
class HeldEvents {
 public:
  HeldEvents(GtkWebWindow& window, const std::string& document)
      : m_window(window), m_outbox(std::make_shared<EventOutbox>(document)) {
    m_previous = m_window.hold_events(m_outbox);
  }
  ~HeldEvents() {
    m_window.hold_events(std::move(m_previous));
    if (m_outbox->closed()) return;
    for (auto& message : m_outbox->close())
      m_window.emit_to_document(m_outbox->document(), std::move(message));
  }
  HeldEvents(const HeldEvents&) = delete;
  HeldEvents& operator=(const HeldEvents&) = delete;
  const std::shared_ptr<EventOutbox>& outbox() const { return m_outbox; }

 private:
  GtkWebWindow& m_window;
  std::shared_ptr<EventOutbox> m_outbox;
  std::shared_ptr<EventOutbox> m_previous;
};

constexpr char kFailed[] = "host request failed unexpectedly";

// For a message whose id is unknown: the relay answers under its own.
void reply_error(WebKitScriptMessageReply* reply, const char* message) {
  webkit_script_message_reply_return_error_message(reply, message);
}

// Where a request's answer goes: the reply to its own message, or its item
// in its batch's.
struct AnswerTo {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::shared_ptr<BatchReply> batch;
  std::size_t index = 0;

  // For a request whose id is unknown: the relay answers under its own.
  void refuse(const char* message) const {
    if (batch)
      batch->refuse(index, message);
    else
      reply_error(reply, message);
  }
  Responder responder(Json id, AnswerEvents along = {}) const {
    if (batch) return batch->responder(batch, index, std::move(id), std::move(along));
    return responder_for(reply, context, std::move(id), std::move(along));
  }
};

// A request's head text, and what holds it: let go once the head is read,
// so that a long body is not held twice.
struct HeadText {
  std::string_view text;
  GBytesPtr bytes;
  std::string repaired;

  void release() {
    text = {};
    bytes.reset();
    std::string().swap(repaired);
  }
};

// `batch_events`, for a request of a batch, holds its document's events for
// the whole batch.
void serve_request(GtkApp& app, GtkWebWindow& window, HeadText& head_text, ScriptPieces* pieces,
                   const AnswerTo& to, std::optional<Responder>& responder,
                   const std::shared_ptr<EventOutbox>& batch_events = nullptr) {
  const std::size_t head_bytes = head_text.text.size();
  auto head = wire::read_head(head_text.text);
  head_text.release();
  if (!head) {
    if (head.error().id.is_null())
      to.refuse(head.error().message.c_str());
    else
      to.responder(head.error().id).reject(head.error().message);
    return;
  }
  // The sender is the relay's document: its URL came from the relay's own
  // world, never from anything the page wrote. It is judged before any of
  // the request beyond its name is read.
  const url::Url* parsed = window.sender_url(head->url);
  Caller caller;
  caller.label = window.label();
  if (parsed) {
    caller.url = parsed;
    caller.local = parsed->scheme() == kLocalScheme && parsed->hostname() == kLocalHost;
  }
  const std::string& name = head->command;
  auto allowed = app.context().access(name, caller);
  // Only an admitted sender's pieces are measured: a refused page's list of
  // them, however long, is never walked. Their number is known unwalked.
  if (pieces &&
      (pieces->count() > wire::kMaxPieceCount ||
       (allowed && double(head_bytes) + pieces->units() > double(wire::kMaxRequestBytes)))) {
    to.refuse(wire::kTooLarge);
    return;
  }

  const std::string& token = head->token;
  std::optional<HeldEvents> held_events;
  if (!batch_events) held_events.emplace(window, token);
  responder.emplace(to.responder(
      head->id, {window.events(), token, batch_events ? batch_events : held_events->outbox(),
                 bool(batch_events)}));
  app.listeners().adopt_document(&window, token);
  if (!allowed) {
    responder->reject(allowed.error());
    return;
  }

  auto payload = wire::read_body(std::move(head->body), pieces, head_bytes);
  if (!payload) {
    responder->reject(payload.error());
    return;
  }

  if (auto result = app.builtins().run(name, *payload, BuiltinCall{window, token})) {
    if (*result)
      responder->resolve(**result);
    else
      responder->reject(result->error());
    return;
  }

  Invocation invocation{name, std::move(*payload), app, std::move(*responder)};
  const auto& handler = app.command_handler();
  bool claimed = false;
  try {
    claimed = handler && handler(invocation);
  } catch (...) {
    invocation.responder.reject(kFailed);
    return;
  }
  if (!claimed) invocation.responder.reject("Command " + name + " not found");
}

// Each request of a batch in turn, each answered on its own if anything in
// it throws, then the batch's answer.
void serve_batch(GtkApp& app, GtkWebWindow& window, std::string_view text,
                 WebKitScriptMessageReply* reply, JSCContext* context) {
  auto heads = wire::read_batch(text);
  if (!heads) {
    reply_error(reply, heads.error().c_str());
    return;
  }
  // All of a batch is one document's: the relay's token starts every head
  // it wrote, and a head that does not start with the first head's token is
  // not the relay's.
  const std::string_view first = heads->front();
  const std::string token(first.substr(0, first.find('\0')));
  auto batch = std::make_shared<BatchReply>(reply, context, heads->size(), window.late_answers());
  // The document's events are held for the whole batch, each request's
  // answer taking along those raised before it; what is raised after the
  // last answer is sent once the batch's answer has gone, after it.
  HeldEvents held_events(window, token);
  for (std::size_t i = 0; i < heads->size(); ++i) {
    AnswerTo to;
    to.batch = batch;
    to.index = i;
    std::optional<Responder> responder;
    try {
      HeadText head;
      head.text = (*heads)[i];
      if (token.empty() || !head.text.starts_with(token) || head.text.size() == token.size() ||
          head.text[token.size()] != '\0') {
        batch->refuse(i, wire::kMalformed);
        continue;
      }
      serve_request(app, window, head, nullptr, to, responder, held_events.outbox());
    } catch (...) {
      try {
        if (!responder)
          batch->refuse(i, kFailed);
        else if (!responder->answered())
          responder->reject(kFailed);
      } catch (...) {
      }
    }
    if (!batch->answered(i) && !responder) batch->refuse(i, kFailed);
  }
  batch->seal();
}

void serve(GtkApp& app, GtkWebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply,
           std::optional<Responder>& responder) {
  JSCContext* context = jsc_value_get_context(message);
  GObjectPtr<JSCValue> head_value;
  GObjectPtr<JSCValue> array;
  if (jsc_value_is_array(message)) {
    head_value = adopt(jsc_value_object_get_property_at_index(message, 0));
    array = retain(message);
  } else {
    head_value = retain(message);
  }
  if (!head_value || !jsc_value_is_string(head_value.get())) {
    reply_error(reply, wire::kMalformed);
    return;
  }
  // The head is read where the engine put it; only its parts are copied.
  // Past the limit it is refused before that.
  HeadText head;
  head.bytes = GBytesPtr(jsc_value_to_string_as_bytes(head_value.get()));
  head_value.reset();
  head.text = view_of(head.bytes.get());
  if (head.text.size() > wire::kMaxRequestBytes) {
    reply_error(reply, wire::kTooLarge);
    return;
  }
  if (!is_ascii(head.text)) {
    head.repaired = utf8_replace_ill_formed(head.text);
    head.text = head.repaired;
  }
  if (!array && wire::is_batch(head.text)) {
    serve_batch(app, window, head.text, reply, context);
    return;
  }
  if (auto collect = wire::read_collect(head.text)) {
    // A batched request's answer that was not ready with its batch's.
    AnswerEvents along{window.events(), collect->token, nullptr};
    window.late_answers()->collect(
        collect->token, collect->id,
        [held = share(reply), context = std::shared_ptr<JSCContext>(retain(context)),
         along](std::string text) mutable {
          if (text.empty())
            reply_error(held.get(), wire::kMalformed);
          else
            send_answer(held.get(), context.get(), along, std::move(text));
        });
    return;
  }
  if (auto notice = wire::read_notice(head.text)) {
    const std::string& token = notice->token;
    if (notice->kind == wire::Notice::Kind::Wait) {
      // Showing: it is the view's newest document, and its events come as
      // the answer to this wait.
      app.listeners().adopt_document(&window, token);
      window.events()->wait(token, std::make_unique<ReplyWait>(reply, context));
      return;
    }
    if (notice->kind == wire::Notice::Kind::Gone) {
      app.listeners().forget_document(&window, token);
      window.late_answers()->forget(token);
    }
    window.events()->hide(token);
    auto nothing = adopt(jsc_value_new_null(context));
    webkit_script_message_reply_return_value(reply, nothing.get());
    return;
  }
  ScriptPieces pieces(array.get());
  AnswerTo to;
  to.reply = reply;
  to.context = context;
  serve_request(app, window, head, &pieces, to, responder);
}

}  // namespace

void handle_host_message(GtkApp& app, GtkWebWindow& window, JSCValue* message,
                         WebKitScriptMessageReply* reply) {
  // This runs inside a GLib signal emission, which no exception may cross:
  // whatever is thrown (an allocation that fails, above all) is answered.
  std::optional<Responder> responder;
  try {
    serve(app, window, message, reply, responder);
  } catch (...) {
    try {
      if (!responder)
        reply_error(reply, kFailed);
      else if (!responder->answered())
        responder->reject(kFailed);
    } catch (...) {
    }
  }
}

}  // namespace orvane::platform
