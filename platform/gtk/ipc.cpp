#include "platform/gtk/ipc.h"

#include <glib.h>

#include <charconv>
#include <memory>
#include <vector>

#include "platform/app.h"
#include "platform/gtk/builtins.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/url/code_points.h"
#include "platform/url/url.h"

namespace orvane::platform {

namespace {

// Script strings come out of the engine as UTF-8, except that a lone
// surrogate the page put into a string comes out as bytes that are not
// UTF-8; those are replaced, so every later use of the text is safe. Most
// text (an installer piece always) is ASCII, checked far faster than by a
// full validation.
std::string utf8_of(JSCValue* value) {
  // As bytes, with their length: a page's string may hold NUL characters.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  std::string_view view(data ? data : "", size);
  unsigned char high = 0;
  for (unsigned char c : view) high |= c;
  if (high < 0x80) return std::string(view);
  return url::utf8_encode(url::utf8_decode_without_bom(view));
}

// Puts back the long strings sent beside the request text: the host API
// left a placeholder, "\0lifted:" and the string's index, in their place.
Result<void> restore_lifted_strings(Json& request, JSCValue* strings) {
  static const std::string marker = std::string(1, '\0') + "lifted:";
  std::vector<Json*> todo{&request};
  while (!todo.empty()) {
    Json* value = todo.back();
    todo.pop_back();
    if (value->is_structured()) {
      for (auto& item : *value) todo.push_back(&item);
      continue;
    }
    if (!value->is_string()) continue;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.compare(0, marker.size(), marker) != 0) continue;
    // At most nine digits and nothing else.
    const char* digits = text.data() + marker.size();
    const char* end = text.data() + text.size();
    guint index = 0;
    auto [stop, ec] = std::from_chars(digits, end, index);
    if (ec != std::errc() || stop != end || end - digits > 9 || *digits == '+')
      return fail("malformed host request");
    // The long strings sit after the head, so index i is element i + 1.
    auto item = adopt(jsc_value_object_get_property_at_index(strings, index + 1));
    if (!item || !jsc_value_is_string(item.get())) return fail("malformed host request");
    *value = utf8_of(item.get());
  }
  return {};
}

Bytes decode_base64(const std::string& text) {
  gsize length = 0;
  std::unique_ptr<guchar, GFreeDeleter> data(g_base64_decode(text.c_str(), &length));
  return Bytes(data.get(), data.get() + length);
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

// Keeps the reply and its script context alive until the one answer is sent.
// Events held in `outbox` for the sending document go in the same message,
// ahead of the answer.
Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context, Json id,
                        std::shared_ptr<EventOutbox> outbox = nullptr) {
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 ReplyUnref{});
  std::shared_ptr<JSCContext> held_context = retain(context);
  return Responder([held, held_context, id = std::move(id), outbox = std::move(outbox)](
                       bool ok, const Json& value) {
    std::string text = host_answer(id, ok, value);
    std::vector<std::string> events = outbox ? outbox->close() : std::vector<std::string>{};
    GObjectPtr<JSCValue> answer;
    if (events.empty()) {
      answer = adopt(jsc_value_new_string(held_context.get(), text.c_str()));
    } else {
      events.push_back(std::move(text));
      std::vector<const char*> strings;
      for (const auto& item : events) strings.push_back(item.c_str());
      strings.push_back(nullptr);
      answer = adopt(jsc_value_new_array_from_strv(held_context.get(), strings.data()));
    }
    webkit_script_message_reply_return_value(held.get(), answer.get());
  });
}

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

}  // namespace

Result<HostRequest> parse_host_request(std::string_view text, JSCValue* lifted) {
  constexpr char kMalformed[] = "malformed host request";
  Json request = Json::parse(text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return fail(kMalformed);
  if (lifted) {
    if (auto restored = restore_lifted_strings(request, lifted); !restored)
      return fail(restored.error());
  }
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return fail(kMalformed);
  HostRequest parsed{cmd->get<std::string>(), Json::object()};
  if (auto bytes = request.find("bytes"); bytes != request.end() && bytes->is_string()) {
    parsed.payload = decode_base64(bytes->get<std::string>());
  } else if (auto args = request.find("args"); args != request.end()) {
    parsed.payload = std::move(*args);
  }
  return parsed;
}

std::string host_answer(const Json& id, bool ok, const Json& value) {
  Json answer = {{"id", id}, {"ok", ok}, {"value", value}};
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// What the relay hands over: token "\0" url "\0" id "\0" request text, as
// one string, or as the first element of an array whose other elements are
// the long strings lifted out of the request.
struct RelayMessage {
  std::string token;
  std::string url;
  Json id;
  std::string request;
  GObjectPtr<JSCValue> strings;  // the array, or null
};

std::optional<RelayMessage> read_relay_message(JSCValue* message) {
  RelayMessage read;
  GObjectPtr<JSCValue> head;
  if (jsc_value_is_array(message)) {
    head = adopt(jsc_value_object_get_property_at_index(message, 0));
    read.strings = retain(message);
  } else {
    head = retain(message);
  }
  if (!head || !jsc_value_is_string(head.get())) return std::nullopt;
  std::string text = utf8_of(head.get());
  const auto first = text.find('\0');
  const auto second = first == std::string::npos ? first : text.find('\0', first + 1);
  const auto third = second == std::string::npos ? second : text.find('\0', second + 1);
  if (third == std::string::npos) return std::nullopt;
  read.token = text.substr(0, first);
  read.url = text.substr(first + 1, second - first - 1);
  std::uint64_t number = 0;
  const char* id_end = text.data() + third;
  auto [end, ec] = std::from_chars(text.data() + second + 1, id_end, number);
  if (ec == std::errc() && end == id_end) read.id = number;
  read.request = std::move(text);
  read.request.erase(0, third + 1);
  return read;
}

}  // namespace

void handle_host_message(GtkApp& app, GtkWebWindow& window, JSCValue* message,
                         WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  auto relayed = read_relay_message(message);
  if (!relayed) {
    responder_for(reply, context, Json()).reject("malformed host request");
    return;
  }
  // The relay sends the call's id beside the text, so even a request that
  // cannot be read is answered under it.
  auto request = parse_host_request(relayed->request, relayed->strings.get());
  if (!request) {
    responder_for(reply, context, relayed->id).reject(request.error());
    return;
  }
  const std::string& token = relayed->token;
  HeldEvents held_events(window, token);
  Responder responder = responder_for(reply, context, relayed->id, held_events.outbox());
  app.listeners().adopt_document(&window, token);

  // The sender is the relay's document: its URL came from the relay's own
  // world, never from anything the page wrote.
  const url::Url* parsed = window.sender_url(relayed->url);
  Caller caller;
  caller.window_label = window.label();
  caller.webview_label = window.label();
  if (parsed) {
    caller.url = parsed;
    caller.local = parsed->scheme() == kLocalScheme && parsed->hostname() == kLocalHost;
  }
  const std::string& name = request->command;
  if (auto allowed = app.context().access(name, caller); !allowed) {
    responder.reject(allowed.error());
    return;
  }

  if (auto result = app.builtins().run(name, request->payload, BuiltinCall{window, token})) {
    if (*result)
      responder.resolve(**result);
    else
      responder.reject(result->error());
    return;
  }

  Invocation invocation{name, std::move(request->payload), app, std::move(responder)};
  const auto& handler = app.command_handler();
  if (!handler || !handler(invocation)) {
    invocation.responder.reject("Command " + name + " not found");
  }
}

}  // namespace orvane::platform
