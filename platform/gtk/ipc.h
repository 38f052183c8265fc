#pragma once
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/command.h"
#include "platform/result.h"

namespace orvane::platform {

class GtkApp;
class GtkWebWindow;

// One request as the host API wrote it, before any check.
struct HostRequest {
  Json id;
  std::string command;
  Payload payload;
};

// Reads the host API's request text; the id is kept even when the rest is
// malformed so the page's promise can still be settled.
Result<HostRequest, std::pair<Json, std::string>> parse_host_request(std::string_view text);
// The same for a request already read as JSON.
Result<HostRequest, std::pair<Json, std::string>> host_request_from(Json request);

// The answer text the relay hands back to the host API.
std::string host_answer(const Json& id, bool ok, const Json& value);

// Handles one message from a window's relay: establishes the sender, runs
// the access check, then a built-in operation or the application's command
// handler, and answers exactly once.
void handle_host_message(GtkApp& app, GtkWebWindow& window, JSCValue* message,
                         WebKitScriptMessageReply* reply);

}  // namespace orvane::platform
