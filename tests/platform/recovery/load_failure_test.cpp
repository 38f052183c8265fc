#include "platform/recovery/load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/page_host.h"

namespace orvane::platform {
namespace {

TEST(LoadFailure, ClassifiesTheEnginesErrors) {
  using F = LoadFailure;
  struct Case {
    const char* domain;
    int code;
    bool network;
    std::optional<F> expected;
  } cases[] = {
      // What WebKit reports for a refused port and an unknown name.
      {"g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, true, F::ConnectionFailed},
      {"g-resolver-error-quark", G_RESOLVER_ERROR_NOT_FOUND, true, F::HostNotFound},
      {"g-resolver-error-quark", G_RESOLVER_ERROR_TEMPORARY_FAILURE, true, F::HostNotFound},
      {"g-io-error-quark", G_IO_ERROR_TIMED_OUT, true, F::ConnectionFailed},
      {"g-io-error-quark", G_IO_ERROR_HOST_UNREACHABLE, true, F::ConnectionFailed},
      {"g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, true, F::NoNetwork},
      {"g-io-error-quark", G_IO_ERROR_FAILED, true, F::Other},
      // With no network, that is the reason whatever the lookup said...
      {"g-resolver-error-quark", G_RESOLVER_ERROR_NOT_FOUND, false, F::NoNetwork},
      {"g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, false, F::NoNetwork},
      // ...but a certificate is still a certificate.
      {"g-tls-error-quark", G_TLS_ERROR_BAD_CERTIFICATE, true, F::Certificate},
      {"g-tls-error-quark", G_TLS_ERROR_HANDSHAKE, false, F::Certificate},
      {"WebKitNetworkError", 399, true, F::Other},
      // Not failures to show: the next load cancelled this one, a navigation
      // decision or a download stopped it.
      {"WebKitNetworkError", 302, true, std::nullopt},
      {"g-io-error-quark", G_IO_ERROR_CANCELLED, true, std::nullopt},
      {"WebKitPolicyError", 102, true, std::nullopt},
      {"WebKitPolicyError", 100, false, std::nullopt},
      {"WebKitPluginError", 204, true, std::nullopt},
      {"WebKitDownloadError", 400, true, std::nullopt},
      {"some-other-quark", 1, true, F::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_load_error(c.domain, c.code, c.network), c.expected)
        << c.domain << " " << c.code << " network " << c.network;
}

TEST(LoadFailure, ErrorStatusesAndWhatIsRetried) {
  struct Case {
    int status;
    bool error;
  } statuses[] = {{0, false},  {200, false}, {204, false}, {304, false}, {399, false},
                  {400, true}, {401, false}, {403, true},  {404, true},  {407, false},
                  {429, true}, {500, true},  {502, true},  {503, true},  {599, true}};
  for (const auto& c : statuses) EXPECT_EQ(is_error_status(c.status), c.error) << c.status;

  for (auto f : {LoadFailure::NoNetwork, LoadFailure::HostNotFound, LoadFailure::ConnectionFailed,
                 LoadFailure::HttpStatus, LoadFailure::Other})
    EXPECT_TRUE(retried_by_itself(f)) << failure_token(f);
  EXPECT_FALSE(retried_by_itself(LoadFailure::Certificate));
  EXPECT_FALSE(retried_by_itself(LoadFailure::EngineStopped));
}

TEST(LoadFailure, AServerPageIsABodyTheViewShowsAsADocument) {
  struct Case {
    const char* mime;
    const char* body;
    bool page;
  } cases[] = {
      {"text/html", "<h1>Down for maintenance</h1>", true},
      {"text/html; charset=utf-8", "<p>back at 6</p>", true},
      {"TEXT/HTML", "x", true},
      {"application/xhtml+xml", "<html/>", true},
      {"text/plain", "Service Unavailable", true},
      {"text/html", "", false},
      {"text/html", " \r\n\t ", false},
      {"application/json", "{\"error\": \"down\"}", false},  // would be a download
      {"application/octet-stream", "x", false},
      {"", "x", false},
      {"text/htmlx", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_server_page(c.mime, c.body), c.page) << c.mime << " [" << c.body << "]";
}

TEST(PageHost, IsTheSerialisedHostOfWebAddressesOnly) {
  struct Case {
    const char* address;
    const char* host;
  } cases[] = {
      {"https://panel.example.org/app/qaltis?standalone=1", "panel.example.org"},
      {"http://127.0.0.1:8080/x", "127.0.0.1"},
      {"http://[::1]:8080/", "[::1]"},
      {"https://PANEL.Example./", "panel.example."},
      {"https://b\xc3\xbc"
       "cher.example/",
       "xn--bcher-kva.example"},
      {"http://a\"b'c&d.invalid/<script>x</script>", "a\"b'c&d.invalid"},
      {"https://user:secret@panel.example/", "panel.example"},
      {"app://localhost/index.html", ""},
      {"about:blank", ""},
      {"data:text/html,<b>x</b>", ""},
      {"not an address", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_host(c.address), c.host) << c.address;
}

TEST(PageHost, LoopbackHosts) {
  struct Case {
    const char* host;
    bool loopback;
  } cases[] = {{"localhost", true},
               {"panel.localhost", true},
               {"127.0.0.1", true},
               {"127.255.0.9", true},
               {"[::1]", true},
               {".localhost", false},
               {"localhost.example", false},
               {"127.0.0.1.example", false},
               {"127.example", false},
               {"128.0.0.1", false},
               {"[::2]", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

}  // namespace
}  // namespace orvane::platform
