#pragma once
// Why a page could not be shown, in the few kinds a person can act on, and
// what the window does about each.
#include <optional>
#include <string_view>

namespace orvane::platform {

enum class LoadFailure {
  NoNetwork,         // the computer has no network at all
  HostNotFound,      // the name did not resolve
  ConnectionFailed,  // refused, timed out, reset, unreachable
  Certificate,       // the server's certificate is not trusted
  HttpStatus,        // the server answered, with an error status
  EngineStopped,     // the web process kept ending
  Other,
};

// The engine's error, by the name of its domain (as g_quark_to_string gives
// it) and its code. `network_available` is the system's last word on
// connectivity. Nullopt for what is not a failure to show: a load cancelled
// by the next one, or stopped by a navigation decision or a download.
std::optional<LoadFailure> classify_load_error(std::string_view domain, int code,
                                               bool network_available);

// Whether the main resource's HTTP status shows the error page. 401 and 407
// are left to the authentication prompt: what shows after the person
// cancels it is the server's own answer.
bool is_error_status(int status);

// Whether what a server sent with an error status is a page of its own (a
// maintenance notice, say) to show as it is: more than white space, of a
// type the view shows as a document. Otherwise the window's error page
// stands in for it.
bool is_server_page(std::string_view mime_type, std::string_view body);
// The type half of that: HTML, XHTML or plain text.
bool shows_as_document(std::string_view mime_type);

// Failures the window tries again by itself. A certificate needs a person,
// and a web process that keeps ending would only end again.
bool retried_by_itself(LoadFailure failure);

// The fixed token the error page selects its text by (failure_names.h).
std::string_view failure_token(LoadFailure failure);

}  // namespace orvane::platform
