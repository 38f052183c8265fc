#pragma once
// Fills the application's error page. The page is the application's own
// text with a few placeholders; the only text from outside that it ever
// shows is the host, escaped.
#include <string>
#include <string_view>

#include "platform/recovery/load_failure.h"

namespace orvane::platform {

struct ErrorPageFields {
  LoadFailure failure = LoadFailure::Other;
  std::string host;           // shown to the person
  std::string retry_address;  // where "Try again" goes: the window's own page
  int status = 0;             // the HTTP status for LoadFailure::HttpStatus
  // False when the window will not try this address again by itself (an
  // address other than its own page), whatever the failure.
  bool retried = true;
  // False for a site the window was sent on to: the page then speaks of a
  // site, not of the panel.
  bool own_page = true;
};

// Text for HTML content and for quoted attribute values alike.
std::string html_escape(std::string_view text);

// Replaces {{failure}} (a word of failure_names.h), {{retry}}, {{host}},
// {{status}}, {{retried}} (kRetried or kNotRetried) and {{subject}} (kPanel
// or kSite) in one pass, so that a value is never read again as a
// placeholder. Other braces are left as they are.
std::string fill_error_page(std::string_view page, const ErrorPageFields& fields);

}  // namespace orvane::platform
