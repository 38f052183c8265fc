#include "platform/recovery/load_failure.h"

#include <gio/gio.h>

#include <string>

#include "platform/recovery/failure_names.h"

namespace orvane::platform {

namespace {

// Domain names as GLib and WebKit register them; compared by name so that
// this file needs neither library at link time.
constexpr std::string_view kIoDomain = "g-io-error-quark";
constexpr std::string_view kResolverDomain = "g-resolver-error-quark";
constexpr std::string_view kTlsDomain = "g-tls-error-quark";
constexpr std::string_view kNetworkDomain = "WebKitNetworkError";
constexpr std::string_view kPolicyDomain = "WebKitPolicyError";
constexpr std::string_view kPluginDomain = "WebKitPluginError";
constexpr std::string_view kDownloadDomain = "WebKitDownloadError";
constexpr int kWebKitNetworkCancelled = 302;

}  // namespace

std::optional<LoadFailure> classify_load_error(std::string_view domain, int code,
                                               bool network_available) {
  if (domain == kPolicyDomain || domain == kPluginDomain || domain == kDownloadDomain)
    return std::nullopt;
  if (domain == kNetworkDomain && code == kWebKitNetworkCancelled) return std::nullopt;
  if (domain == kIoDomain && code == G_IO_ERROR_CANCELLED) return std::nullopt;
  if (domain == kTlsDomain) return LoadFailure::Certificate;
  // Without a network every lookup and connection fails; that is the
  // cause worth naming.
  if (!network_available) return LoadFailure::NoNetwork;
  if (domain == kResolverDomain) return LoadFailure::HostNotFound;
  if (domain == kIoDomain) {
    switch (code) {
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return LoadFailure::NoNetwork;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_BROKEN_PIPE:
      case G_IO_ERROR_PROXY_FAILED:
        return LoadFailure::ConnectionFailed;
      default:
        return LoadFailure::Other;
    }
  }
  return LoadFailure::Other;
}

bool is_error_status(int status) { return status >= 400 && status != 401 && status != 407; }

bool shows_as_document(std::string_view mime_type) {
  std::string type;
  for (char c : mime_type.substr(0, mime_type.find(';'))) {
    if (c == ' ' || c == '\t') continue;
    type += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return type == "text/html" || type == "application/xhtml+xml" || type == "text/plain";
}

bool is_server_page(std::string_view mime_type, std::string_view body) {
  return shows_as_document(mime_type) &&
         body.find_first_not_of(" \t\r\n\f") != std::string_view::npos;
}

bool retried_by_itself(LoadFailure failure) {
  return failure != LoadFailure::Certificate && failure != LoadFailure::EngineStopped;
}

std::string_view failure_token(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::NoNetwork:
      return failure_names::kNoNetwork;
    case LoadFailure::HostNotFound:
      return failure_names::kHostNotFound;
    case LoadFailure::ConnectionFailed:
      return failure_names::kConnectionFailed;
    case LoadFailure::Certificate:
      return failure_names::kCertificate;
    case LoadFailure::HttpStatus:
      return failure_names::kHttpStatus;
    case LoadFailure::EngineStopped:
      return failure_names::kEngineStopped;
    case LoadFailure::Other:
      break;
  }
  return failure_names::kOther;
}

}  // namespace orvane::platform
