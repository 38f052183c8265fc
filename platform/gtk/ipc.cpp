#include "platform/gtk/ipc.h"

#include <glib.h>

#include "platform/app.h"
#include "platform/gtk/builtins.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/url/code_points.h"
#include "platform/url/url.h"

namespace orvane::platform {

namespace {

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  auto value = adopt(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value.get()));
  return std::string(text.get());
}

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
    const std::string index_text = text.substr(marker.size());
    if (index_text.empty() || index_text.size() > 9 ||
        index_text.find_first_not_of("0123456789") != std::string::npos)
      return fail("malformed host request");
    auto item =
        adopt(jsc_value_object_get_property_at_index(strings, guint(std::stoul(index_text))));
    if (!item || !jsc_value_is_string(item.get())) return fail("malformed host request");
    *value = utf8_of(item.get());
  }
  return {};
}

Bytes decode_base64(const std::string& text) {
  gsize length = 0;
  guchar* data = g_base64_decode(text.c_str(), &length);
  Bytes bytes(data, data + length);
  g_free(data);
  return bytes;
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

// Keeps the reply and its script context alive until the one answer is sent.
Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context, Json id) {
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 ReplyUnref{});
  auto held_context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)),
                                                  [](JSCContext* c) { g_object_unref(c); });
  return Responder([held, held_context, id = std::move(id)](bool ok, const Json& value) {
    std::string text = host_answer(id, ok, value);
    JSCValue* answer = jsc_value_new_string(held_context.get(), text.c_str());
    webkit_script_message_reply_return_value(held.get(), answer);
    g_object_unref(answer);
  });
}

}  // namespace

Result<HostRequest, std::pair<Json, std::string>> parse_host_request(std::string_view text) {
  Json request = Json::parse(text, nullptr, false);
  if (request.is_discarded()) return Err{std::pair{Json(), std::string("malformed host request")}};
  return host_request_from(std::move(request));
}

Result<HostRequest, std::pair<Json, std::string>> host_request_from(Json request) {
  if (!request.is_object()) return Err{std::pair{Json(), std::string("malformed host request")}};
  Json id = request.contains("id") ? request["id"] : Json();
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string())
    return Err{std::pair{id, std::string("malformed host request")}};
  HostRequest parsed{id, cmd->get<std::string>(), Json::object()};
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

void handle_host_message(GtkApp& app, GtkWebWindow& window, JSCValue* message,
                         WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  auto token = string_property(message, "token");
  auto sender_url = string_property(message, "url");
  auto request_text = string_property(message, "request");
  if (!token || !sender_url || !request_text) {
    responder_for(reply, context, Json()).reject("malformed host request");
    return;
  }
  auto request = [&]() -> Result<HostRequest, std::pair<Json, std::string>> {
    auto strings = adopt(jsc_value_object_get_property(message, "strings"));
    if (!strings || !jsc_value_is_array(strings.get())) return parse_host_request(*request_text);
    Json parsed = Json::parse(*request_text, nullptr, false);
    if (parsed.is_discarded()) return Err{std::pair{Json(), std::string("malformed host request")}};
    if (auto restored = restore_lifted_strings(parsed, strings.get()); !restored) {
      Json id = parsed.is_object() && parsed.contains("id") ? parsed["id"] : Json();
      return Err{std::pair{id, restored.error()}};
    }
    return host_request_from(std::move(parsed));
  }();
  if (!request) {
    // The relay read the id too; it settles the page's call when we cannot.
    Json id = request.error().first;
    if (id.is_null()) {
      auto relay_id = adopt(jsc_value_object_get_property(message, "id"));
      if (relay_id && jsc_value_is_number(relay_id.get()))
        id = Json(jsc_value_to_double(relay_id.get()));
    }
    responder_for(reply, context, id).reject(request.error().second);
    return;
  }
  Responder responder = responder_for(reply, context, request->id);
  app.listeners().adopt_document(&window, *token);

  // The sender is the relay's document: its URL came from the relay's own
  // world, never from anything the page wrote.
  auto parsed = url::parse(*sender_url);
  Caller caller;
  caller.window_label = window.label();
  caller.webview_label = window.label();
  if (parsed) {
    caller.url = &parsed.value();
    caller.local = parsed->scheme() == kLocalScheme && parsed->hostname() == kLocalHost;
  }
  const std::string& name = request->command;
  if (auto allowed = app.context().access(name, caller); !allowed) {
    responder.reject(allowed.error());
    return;
  }

  if (app.builtins().has(name)) {
    auto result = app.builtins().run(name, request->payload, BuiltinCall{window, *token});
    if (result)
      responder.resolve(*result);
    else
      responder.reject(result.error());
    return;
  }

  Invocation invocation{name, std::move(request->payload), app, std::move(responder)};
  const auto& handler = app.command_handler();
  if (!handler || !handler(invocation)) {
    invocation.responder.reject("Command " + name + " not found");
  }
}

}  // namespace orvane::platform
