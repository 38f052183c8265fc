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
  std::string command;
  Payload payload;
};

// Reads the host API's request text; `lifted` is the relay's array whose
// elements after the first are the long strings the text holds placeholders
// for, or null when there are none.
Result<HostRequest> parse_host_request(std::string_view text, JSCValue* lifted);

// The answer text the relay hands back to the host API.
std::string host_answer(const Json& id, bool ok, const Json& value);

// Handles one message from a window's relay: establishes the sender, runs
// the access check, then a built-in operation or the application's command
// handler, and answers exactly once.
void handle_host_message(GtkApp& app, GtkWebWindow& window, JSCValue* message,
                         WebKitScriptMessageReply* reply);

}  // namespace orvane::platform
