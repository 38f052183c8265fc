/*
 * Holds a parsed version whose pre-release and build metadata are views into the parsed text,
 * which must therefore outlive them.
 */
#pragma once
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace orvane::config {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string_view pre_release;
  std::string_view build_metadata;
};

// Strict "MAJOR.MINOR.PATCH[-pre][+build]" with no leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace orvane::config
