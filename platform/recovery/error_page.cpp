#include "platform/recovery/error_page.h"

#include <array>
#include <utility>

#include "platform/recovery/failure_names.h"

namespace orvane::platform {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The Persian paragraph writes numbers in Persian digits, as a reader of it
// expects; the English one keeps ASCII digits.
std::string persian_digits(std::string_view ascii) {
  std::string out;
  out.reserve(ascii.size() * 2);
  for (char c : ascii) {
    if (c < '0' || c > '9') {
      out += c;
      continue;
    }
    // U+06F0 EXTENDED ARABIC-INDIC DIGIT ZERO onwards, as UTF-8.
    out += '\xdb';
    out += static_cast<char>('\xb0' + (c - '0'));
  }
  return out;
}

}  // namespace

std::string fill_error_page(std::string_view page, const ErrorPageFields& fields) {
  const std::string status = fields.status > 0 ? std::to_string(fields.status) : std::string();
  const std::array<std::pair<std::string_view, std::string>, 7> values{{
      {"{{failure}}", html_escape(failure_token(fields.failure))},
      {"{{host}}", html_escape(fields.host)},
      {"{{retry}}", html_escape(fields.retry_address)},
      {"{{status}}", status},
      {"{{persian_status}}", persian_digits(status)},
      {"{{retried}}", fields.retried && retried_by_itself(fields.failure)
                          ? failure_names::kRetried
                          : failure_names::kNotRetried},
      {"{{subject}}", fields.own_page ? failure_names::kPanel : failure_names::kSite},
  }};
  std::string out;
  out.reserve(page.size() + 256);
  size_t at = 0;
  while (at < page.size()) {
    size_t open = page.find("{{", at);
    if (open == std::string_view::npos) break;
    out.append(page, at, open - at);
    bool replaced = false;
    for (const auto& [name, value] : values) {
      if (page.substr(open, name.size()) == name) {
        out += value;
        at = open + name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += "{{";
      at = open + 2;
    }
  }
  if (at < page.size()) out.append(page, at);
  return out;
}

}  // namespace orvane::platform
