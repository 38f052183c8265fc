#pragma once
#include <webkit2/webkit2.h>

namespace orvane::platform {

class GtkApp;
class GtkWebWindow;

// Handles one message from a window's relay (its format is platform/channel/wire.h):
// establishes the sender, runs the access check, then reads the request and
// runs a built-in operation or the application's command handler, and
// answers exactly once. Nothing it calls unwinds past it.
void handle_host_message(GtkApp& app, GtkWebWindow& window, JSCValue* message,
                         WebKitScriptMessageReply* reply);

}  // namespace orvane::platform
