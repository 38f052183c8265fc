/*
 * Converts a domain name to its ASCII form with ICU. uts46_to_ascii picks the shared converter for
 * the strictness, runs it, runs it again with a larger buffer if the result did not fit, and then
 * judges the errors ICU recorded. Those arrive separately from the call's status, so both have to
 * be checked.
 */
#include "platform/url/uts46.h"

#include <unicode/uidna.h>

#include <memory>
#include <vector>

namespace orvane::url {
namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

// Returns null if ICU cannot open the converter, which callers must test for.
UidnaPtr open_uts46(Uts46Strictness strictness) {
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (strictness == Uts46Strictness::Strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  UidnaPtr idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// ICU's UTS #46 objects are immutable once opened and safe to share between
// threads; each kind is opened once.
const UIDNA* uts46_instance(Uts46Strictness strictness) {
  // Both are opened on the first call, whichever is asked for, and a failed open stays null until
  // the process ends.
  static const UidnaPtr lenient = open_uts46(Uts46Strictness::Lenient);
  static const UidnaPtr strict = open_uts46(Uts46Strictness::Strict);
  return strictness == Uts46Strictness::Strict ? strict.get() : lenient.get();
}

// ICU cannot switch off CheckHyphens or VerifyDnsLength; it always reports
// those errors, and the lenient mode disregards them as the URL Standard
// asks.
constexpr std::uint32_t kHyphenErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t kDnsLengthErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view utf8_domain, Uts46Strictness strictness) {
  const UIDNA* idna = uts46_instance(strictness);
  if (idna == nullptr) return fail("international domain names are unavailable");

  // A first guess with room for Punycode growth: 10 bytes of input get 10 * 4 + 64 = 104.
  std::vector<char> output(utf8_domain.size() * 4 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<std::int32_t>(utf8_domain.size());
  std::int32_t written =
      uidna_nameToASCII_UTF8(idna, utf8_domain.data(), length, output.data(),
                             static_cast<std::int32_t>(output.size()), &info, &status);
  // On overflow ICU returns the length it needs. The status must be reset before the second call,
  // since ICU functions do nothing when handed a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    output.resize(static_cast<std::size_t>(written) + 1);
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    written = uidna_nameToASCII_UTF8(idna, utf8_domain.data(), length, output.data(),
                                     static_cast<std::int32_t>(output.size()), &info, &status);
  }
  if (U_FAILURE(status)) return fail("invalid domain name");

  std::uint32_t errors = info.errors;
  // So `ab--c`, with hyphens in third and fourth place, passes in lenient mode and fails in strict
  // mode.
  if (strictness == Uts46Strictness::Lenient) errors &= ~(kHyphenErrors | kDnsLengthErrors);
  if (errors != 0) return fail("invalid domain name");
  return std::string(output.data(), static_cast<std::size_t>(written));
}

}  // namespace orvane::url
