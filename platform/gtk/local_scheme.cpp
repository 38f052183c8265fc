#include "platform/gtk/local_scheme.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/app.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [suffix, type] : kTypes)
      if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

namespace {

void finish_with(WebKitURISchemeRequest* request, int status, std::string_view type,
                 std::string_view body) {
  GBytesPtr bytes(g_bytes_new_static(body.data(), body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), gint64(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // Scripts that fetch an asset read its type from the headers. No policy
  // header is added: the shell's own pages carry none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const std::vector<Asset>*>(data);
  // Every branch finishes the request, so no load is left hanging.
  auto parsed = url::parse(webkit_uri_scheme_request_get_uri(request));
  if (!parsed || parsed->hostname() != kLocalHost) {
    finish_with(request, 404, "text/plain", "not found");
    return;
  }
  std::string path = parsed->pathname();
  if (path == "/") path = "/index.html";
  for (const auto& asset : assets) {
    if (asset.path == path) {
      finish_with(request, 200, content_type_for(path), asset.content);
      return;
    }
  }
  finish_with(request, 404, "text/plain", "not found");
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const std::vector<Asset>& assets) {
  // A web context takes a scheme once; a later application in the same
  // process (tests build several) replaces the table it serves.
  static std::vector<Asset>* served = nullptr;
  if (served) {
    *served = assets;
    return;
  }
  served = new std::vector<Asset>(assets);
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, served, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // The shell's own pages may fetch their assets; remote pages may neither
  // fetch, frame nor navigate to them.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace orvane::platform
