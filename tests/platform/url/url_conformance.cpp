// Runs the web-platform-tests URL tables against the parser.
//
//   url-conformance                 the default tables (urltestdata.json, toascii.json)
//   url-conformance FILE...         the given tables instead
//
// Each entry's format is detected on its own: URL parsing cases carry
// "input" with "base" and the expected components or "failure"; host
// to-ASCII cases carry "input" and "output" (null: must fail). Strings are
// comments. Cases listed in known-failures.txt are reported as known
// failures; a listed case that passes is reported so the list stays honest.
// The last line is "N passed, M failed", M counting unexpected failures;
// the exit code is non-zero when M > 0.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/url/ipv4.h"
#include "platform/url/url.h"

namespace {

using nlohmann::json;
namespace url = orvane::url;

// A case is identified by its table kind, input and base.
struct CaseKey {
  bool to_ascii = false;
  std::string input;
  std::optional<std::string> base;
  bool operator<(const CaseKey& other) const {
    return std::tie(to_ascii, input, base) < std::tie(other.to_ascii, other.input, other.base);
  }
};

std::string quoted(const std::string& text) { return json(text).dump(); }

std::string describe(const CaseKey& key) {
  if (key.to_ascii) return "toascii " + quoted(key.input);
  std::string text = quoted(key.input);
  if (key.base) text += " against " + quoted(*key.base);
  return text;
}

struct KnownFailures {
  std::map<CaseKey, std::string> reasons;
  std::set<CaseKey> seen;
};

// One JSON object a line: {"input": ..., "base": ..., "reason": ...} for a
// URL parsing case, {"toascii": ..., "reason": ...} for a to-ASCII case.
// Lines that are empty or start with "#" are comments.
bool load_known_failures(const std::string& path, KnownFailures& known) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const json entry = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!entry.is_object() || !entry.contains("reason")) {
      std::cerr << path << ":" << number << ": not a known-failure entry\n";
      return false;
    }
    CaseKey key;
    if (entry.contains("toascii")) {
      key.to_ascii = true;
      key.input = entry["toascii"].get<std::string>();
    } else {
      key.input = entry.value("input", "");
      if (entry.contains("base") && entry["base"].is_string()) key.base = entry["base"];
    }
    known.reasons[key] = entry["reason"].get<std::string>();
  }
  return true;
}

// The mismatches of one case; empty when it passes.
using Mismatches = std::vector<std::string>;

void expect_equal(Mismatches& out, const std::string& what, const std::string& actual,
                  const std::string& expected) {
  if (actual != expected) {
    out.push_back(what + ": got " + quoted(actual) + ", expected " + quoted(expected));
  }
}

std::string component(const url::Url& u, const std::string& name) {
  if (name == "href") return u.href();
  if (name == "origin") return u.origin();
  if (name == "protocol") return u.protocol();
  if (name == "username") return u.username();
  if (name == "password") return u.password();
  if (name == "host") return u.host();
  if (name == "hostname") return u.hostname();
  if (name == "port") return u.port();
  if (name == "pathname") return u.pathname();
  if (name == "search") return u.search();
  return u.hash();
}

// As the upstream harness does: new URL(input, base), where a base that
// fails to parse makes the whole construction fail.
Mismatches run_url_case(const json& entry) {
  Mismatches out;
  const std::string input = entry["input"].get<std::string>();
  const bool expect_failure = entry.value("failure", false);

  std::optional<orvane::Result<url::Url>> base;
  if (entry.contains("base") && entry["base"].is_string()) {
    base.emplace(url::parse(entry["base"].get<std::string>()));
    if (!*base) {
      if (!expect_failure) out.push_back("base failed to parse: " + (*base).error());
      return out;
    }
  }
  const orvane::Result<url::Url> parsed = url::parse(input, base ? &base->value() : nullptr);
  if (expect_failure) {
    if (parsed) out.push_back("expected failure, got " + quoted(parsed->href()));
    return out;
  }
  if (!parsed) {
    out.push_back("failed: " + parsed.error() + "; expected " +
                  quoted(entry.value("href", std::string())));
    return out;
  }
  static const char* const kComponents[] = {"href",     "origin", "protocol", "username",
                                            "password", "host",   "hostname", "port",
                                            "pathname", "search", "hash"};
  for (const char* name : kComponents) {
    if (entry.contains(name) && entry[name].is_string()) {
      expect_equal(out, name, component(*parsed, name), entry[name].get<std::string>());
    }
  }
  return out;
}

// The direct domain-to-ASCII check only makes sense when the URL parser
// hands the input to the host parser unchanged: no delimiters, no percent
// signs, no tabs or newlines.
bool reaches_host_parser_unchanged(const std::string& input) {
  return input.find_first_of("/\\?#@:[]%\t\n\r") == std::string::npos;
}

Mismatches run_to_ascii_case(const json& entry) {
  Mismatches out;
  const std::string input = entry["input"].get<std::string>();
  const std::optional<std::string> output = entry["output"].is_string()
                                                ? std::optional(entry["output"].get<std::string>())
                                                : std::nullopt;

  // As the upstream harness does: new URL("https://" + input + "/x").
  const orvane::Result<url::Url> parsed = url::parse("https://" + input + "/x");
  if (!output) {
    if (parsed) out.push_back("URL: expected failure, got host " + quoted(parsed->host()));
  } else if (!parsed) {
    out.push_back("URL: failed: " + parsed.error() + "; expected host " + quoted(*output));
  } else {
    expect_equal(out, "URL host", parsed->host(), *output);
    expect_equal(out, "URL hostname", parsed->hostname(), *output);
    expect_equal(out, "URL pathname", parsed->pathname(), "/x");
    expect_equal(out, "URL href", parsed->href(), "https://" + *output + "/x");
  }

  if (reaches_host_parser_unchanged(input)) {
    const orvane::Result<std::string> ascii = url::domain_to_ascii(input);
    // A result that ends in a number is an IPv4 address for the host
    // parser, which domain to ASCII alone does not handle.
    if (ascii && url::ends_in_a_number(*ascii)) return out;
    if (!output && ascii) {
      out.push_back("domain_to_ascii: expected failure, got " + quoted(*ascii));
    } else if (output && !ascii) {
      out.push_back("domain_to_ascii: failed: " + ascii.error() + "; expected " + quoted(*output));
    } else if (output) {
      expect_equal(out, "domain_to_ascii", *ascii, *output);
    }
  }
  return out;
}

struct Totals {
  int passed = 0;
  int failed = 0;
  int known = 0;
  int known_now_passing = 0;
};

bool run_table(const std::string& path, KnownFailures& known, Totals& totals) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  const json table = json::parse(file, nullptr, /*allow_exceptions=*/false);
  if (!table.is_array()) {
    std::cerr << path << ": not a JSON array\n";
    return false;
  }

  Totals here;
  for (const json& entry : table) {
    if (!entry.is_object() || !entry.contains("input")) continue;  // comments
    CaseKey key;
    key.input = entry["input"].get<std::string>();
    Mismatches mismatches;
    if (entry.contains("output")) {
      key.to_ascii = true;
      mismatches = run_to_ascii_case(entry);
    } else {
      if (entry.contains("base") && entry["base"].is_string()) key.base = entry["base"];
      mismatches = run_url_case(entry);
    }

    const auto listed = known.reasons.find(key);
    if (listed != known.reasons.end()) known.seen.insert(key);
    if (mismatches.empty()) {
      ++here.passed;
      if (listed != known.reasons.end()) {
        ++here.known_now_passing;
        std::cout << "PASSES BUT LISTED AS KNOWN FAILURE: " << describe(key) << "\n";
      }
    } else if (listed != known.reasons.end()) {
      ++here.known;
    } else {
      ++here.failed;
      std::cout << "FAIL " << describe(key) << "\n";
      for (const std::string& mismatch : mismatches) std::cout << "    " << mismatch << "\n";
    }
  }
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::cout << name << ": " << here.passed << " passed, " << here.failed << " failed, "
            << here.known << " known failures, of " << (here.passed + here.failed + here.known)
            << " cases\n";
  totals.passed += here.passed;
  totals.failed += here.failed;
  totals.known += here.known;
  totals.known_now_passing += here.known_now_passing;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> tables;
  for (int i = 1; i < argc; ++i) tables.emplace_back(argv[i]);
  const bool default_tables = tables.empty();
  if (default_tables) {
    tables = {ORVANE_WPT_DIR "/urltestdata.json", ORVANE_WPT_DIR "/toascii.json"};
  }

  KnownFailures known;
  if (!load_known_failures(ORVANE_URL_KNOWN_FAILURES, known)) return 2;

  Totals totals;
  for (const std::string& table : tables) {
    if (!run_table(table, known, totals)) return 2;
  }

  if (default_tables) {
    for (const auto& [key, reason] : known.reasons) {
      if (!known.seen.contains(key)) {
        std::cout << "LISTED KNOWN FAILURE MATCHES NO CASE: " << describe(key) << "\n";
      }
    }
  }
  if (totals.known_now_passing > 0) {
    std::cout << totals.known_now_passing
              << " listed known failures now pass; remove them from known-failures.txt\n";
  }
  std::cout << totals.known << " known failures\n";
  std::cout << totals.passed << " passed, " << totals.failed << " failed\n";
  return totals.failed > 0 ? 1 : 0;
}
