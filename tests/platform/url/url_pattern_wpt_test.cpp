// Runs the web-platform-tests URL pattern table against UrlPattern: every
// case whose patterns use only fixed text, escapes and "*" (no named or
// regexp groups, no "{...}", no modifiers, no ignoreCase option) qualifies.
// A qualifying case checks construction (or its failure), the normalised
// component pattern strings, and test()/exec() with the component inputs
// and the wildcard groups.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace {

using Json = nlohmann::json;
using orvane::url::UrlPattern;
using orvane::url::UrlPatternComponentResult;
using orvane::url::UrlPatternInit;
using orvane::url::UrlPatternResult;

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// Cases (by their index in the table) that qualify and are known to fail,
// with the reason. Empty: every qualifying case passes.
const std::map<std::size_t, std::string> kKnownFailures = {};

bool is_identifier_start_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

// Pattern syntax outside the supported subset, read straight from the text
// (independently of the implementation under test).
bool uses_unsupported_syntax(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\\') {
      ++i;  // an escaped code point is fixed text
      continue;
    }
    if (c == '(' || c == ')' || c == '{' || c == '}') return true;
    if (c == '*' && (next == '*' || next == '?' || next == '+')) return true;
    if (c == ':' && next != '\0' && is_identifier_start_byte(static_cast<unsigned char>(next))) {
      return true;
    }
  }
  return false;
}

// The table holds lone UTF-16 surrogates, which the standard's USVString
// conversion turns into U+FFFD; the JSON reader refuses them, so they are
// replaced in the text first.
std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&](std::size_t i, unsigned low, unsigned high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    const unsigned value = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    return value >= low && value <= high;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out.append(text, i, 12);
      i += 12;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text, i, 2);  // any other escape, an escaped backslash included
      i += 2;
    }
  }
  return out;
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  return object.at(key).get<std::string>();
}

UrlPatternInit init_from(const Json& object) {
  UrlPatternInit init;
  init.protocol = string_member(object, "protocol");
  init.username = string_member(object, "username");
  init.password = string_member(object, "password");
  init.hostname = string_member(object, "hostname");
  init.port = string_member(object, "port");
  init.pathname = string_member(object, "pathname");
  init.search = string_member(object, "search");
  init.hash = string_member(object, "hash");
  init.base_url = string_member(object, "baseURL");
  return init;
}

// Why a case does not qualify, or "" when it does.
std::string exclusion_reason(const Json& entry) {
  const Json& pattern = entry.at("pattern");
  if (pattern.size() > 2) return "options argument";
  if (pattern.size() == 2 && pattern[1].is_object()) return "options argument";
  for (const Json& argument : pattern) {
    if (argument.is_string() && uses_unsupported_syntax(argument.get<std::string>())) {
      return "group or modifier syntax";
    }
    if (argument.is_object()) {
      for (const auto& [key, value] : argument.items()) {
        if (!value.is_string()) return "options argument";
        if (key != "baseURL" && uses_unsupported_syntax(value.get<std::string>())) {
          return "group or modifier syntax";
        }
      }
    }
  }
  return "";
}

std::string getter(const orvane::url::Url& url, const std::string& component) {
  if (component == "protocol") return url.protocol();
  if (component == "username") return url.username();
  if (component == "password") return url.password();
  if (component == "hostname") return url.hostname();
  if (component == "port") return url.port();
  if (component == "pathname") return url.pathname();
  if (component == "search") return url.search();
  return url.hash();
}

const std::string& pattern_component(const UrlPattern& p, const std::string& component) {
  if (component == "protocol") return p.protocol();
  if (component == "username") return p.username();
  if (component == "password") return p.password();
  if (component == "hostname") return p.hostname();
  if (component == "port") return p.port();
  if (component == "pathname") return p.pathname();
  if (component == "search") return p.search();
  return p.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& r,
                                                  const std::string& component) {
  if (component == "protocol") return r.protocol;
  if (component == "username") return r.username;
  if (component == "password") return r.password;
  if (component == "hostname") return r.hostname;
  if (component == "port") return r.port;
  if (component == "pathname") return r.pathname;
  if (component == "search") return r.search;
  return r.hash;
}

bool in_exactly_empty(const Json& entry, const std::string& component) {
  if (!entry.contains("exactly_empty_components")) return false;
  for (const Json& c : entry.at("exactly_empty_components")) {
    if (c == component) return true;
  }
  return false;
}

// The table leaves most expected pattern strings out; they follow from the
// constructor arguments as the upstream harness derives them.
std::string expected_pattern_string(const Json& entry, const std::string& component) {
  const Json& expected_obj = entry.value("expected_obj", Json::object());
  if (expected_obj.is_object() && expected_obj.contains(component)) {
    return expected_obj.at(component).get<std::string>();
  }
  const Json& pattern = entry.at("pattern");
  std::optional<orvane::url::Url> base;
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
    base = *orvane::url::parse(pattern[0].at("baseURL").get<std::string>());
  } else if (pattern.size() > 1 && pattern[1].is_string()) {
    base = *orvane::url::parse(pattern[1].get<std::string>());
  }
  static const std::map<std::string, std::vector<std::string>> kEarlierComponents = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  if (in_exactly_empty(entry, component)) return "";
  if (!pattern.empty() && pattern[0].is_object()) {
    const Json& init = pattern[0];
    if (init.contains(component) && !init.at(component).get<std::string>().empty()) {
      return init.at(component).get<std::string>();
    }
    for (const std::string& earlier : kEarlierComponents.at(component)) {
      if (init.contains(earlier)) return "*";
    }
  }
  if (base && component != "username" && component != "password") {
    std::string value = getter(*base, component);
    if (component == "protocol") value.pop_back();
    if ((component == "search" || component == "hash") && !value.empty()) value.erase(0, 1);
    return value;
  }
  return "*";
}

struct Outcome {
  bool passed = true;
  std::string detail;
  void check(bool ok, const std::string& what) {
    if (!ok && passed) {
      passed = false;
      detail = what;
    }
  }
};

orvane::Result<UrlPattern> construct(const Json& pattern) {
  if (pattern.empty()) return UrlPattern::compile(UrlPatternInit{});
  std::optional<std::string> base;
  if (pattern.size() > 1) base = pattern[1].get<std::string>();
  if (pattern[0].is_string()) return UrlPattern::compile(pattern[0].get<std::string>(), base);
  return UrlPattern::compile(init_from(pattern[0]), base);
}

// exec() over the case's inputs; an error stands for the TypeError of the
// standard.
orvane::Result<std::optional<UrlPatternResult>> run_exec(const UrlPattern& p, const Json& inputs) {
  if (inputs.empty()) return p.exec(UrlPatternInit{});
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();
  if (inputs[0].is_string()) return p.exec(inputs[0].get<std::string>(), base);
  return p.exec(init_from(inputs[0]), base);
}

Outcome run_case(const Json& entry) {
  Outcome outcome;
  auto compiled = construct(entry.at("pattern"));
  if (entry.value("expected_obj", Json()) == "error") {
    outcome.check(!compiled.ok(), "constructed, but the table expects an error");
    return outcome;
  }
  if (!compiled) {
    outcome.check(false, "construction failed: " + compiled.error());
    return outcome;
  }
  const UrlPattern& p = *compiled;
  for (const std::string component : kComponents) {
    const std::string expected = expected_pattern_string(entry, component);
    outcome.check(pattern_component(p, component) == expected,
                  component + " pattern is `" + pattern_component(p, component) + "`, expected `" +
                      expected + "`");
  }
  if (!entry.contains("expected_match")) return outcome;
  const Json& expected_match = entry.at("expected_match");
  auto result = run_exec(p, entry.value("inputs", Json::array()));
  if (expected_match == "error") {
    outcome.check(!result.ok(), "matching succeeded, but the table expects an error");
    return outcome;
  }
  if (!result) {
    outcome.check(false, "matching failed: " + result.error());
    return outcome;
  }
  if (expected_match.is_null()) {
    outcome.check(!result->has_value(), "matched, but the table expects no match");
    return outcome;
  }
  if (!result->has_value()) {
    outcome.check(false, "no match, but the table expects one");
    return outcome;
  }
  for (const std::string component : kComponents) {
    Json expected;
    if (expected_match.contains(component)) {
      expected = expected_match.at(component);
    } else {
      expected = {{"input", ""}, {"groups", Json::object()}};
      if (!in_exactly_empty(entry, component)) expected["groups"]["0"] = "";
    }
    const UrlPatternComponentResult& actual = result_component(**result, component);
    outcome.check(
        actual.input == expected.at("input").get<std::string>(),
        component + " input is `" + actual.input + "`, expected " + expected.at("input").dump());
    Json groups = Json::object();
    for (const auto& [name, value] : actual.groups) groups[name] = value;
    outcome.check(
        groups == expected.at("groups"),
        component + " groups are " + groups.dump() + ", expected " + expected.at("groups").dump());
  }
  return outcome;
}

TEST(UrlPatternWpt, QualifyingCasesPass) {
  std::ifstream file(std::string(ORVANE_WPT_DIR) + "/urlpatterntestdata.json");
  ASSERT_TRUE(file) << "cannot open the URL pattern table in " << ORVANE_WPT_DIR;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const Json table = Json::parse(replace_lone_surrogates(text));
  std::size_t qualifying = 0, passed = 0, failed = 0, known = 0;
  std::size_t expect_construction_error = 0, with_matching = 0;
  std::map<std::string, std::size_t> excluded;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const Json& entry = table[index];
    if (const std::string reason = exclusion_reason(entry); !reason.empty()) {
      ++excluded[reason];
      continue;
    }
    ++qualifying;
    if (entry.value("expected_obj", Json()) == "error") {
      ++expect_construction_error;
    } else if (entry.contains("expected_match")) {
      ++with_matching;
    }
    const Outcome outcome = run_case(entry);
    const auto known_failure = kKnownFailures.find(index);
    if (outcome.passed) {
      ++passed;
      EXPECT_EQ(known_failure, kKnownFailures.end())
          << "case " << index << " passes now; drop it from the known failures";
      continue;
    }
    ++failed;
    if (known_failure != kKnownFailures.end()) {
      ++known;
      std::cout << "known failure, case " << index << " (" << known_failure->second
                << "): " << entry.at("pattern").dump() << "\n";
      continue;
    }
    ADD_FAILURE() << "case " << index << ": " << outcome.detail << "\n  pattern "
                  << entry.at("pattern").dump() << "\n  inputs "
                  << entry.value("inputs", Json()).dump();
  }
  std::cout << table.size() << " cases in the table; " << qualifying << " qualify";
  for (const auto& [reason, count] : excluded)
    std::cout << "; " << count << " left out (" << reason << ")";
  std::cout << "\n"
            << expect_construction_error << " of them expect construction to fail, "
            << with_matching << " check matching\n"
            << known << " known failures\n"
            << passed << " passed, " << failed << " failed\n";
  EXPECT_GT(qualifying, 100u);
}

}  // namespace
