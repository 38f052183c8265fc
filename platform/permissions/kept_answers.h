#pragma once
// The notification answers a profile keeps across runs, in a small text
// file of the data folder: one line per origin, "allow <origin>" or
// "deny <origin>". Location, camera and microphone are never written.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/permissions/prompts.h"

namespace orvane::platform {

// More origins than anyone answers by hand; the rest of a file that says
// more is ignored, so a damaged file costs a bounded read.
inline constexpr std::size_t kMaxKeptOrigins = 1000;
inline constexpr std::size_t kMaxKeptFileBytes = 256 * 1024;

// Lines that do not hold a verdict and an origin a prompt could be about
// are skipped.
std::map<std::string, Answer> parse_kept_answers(std::string_view text);
std::string kept_answers_text(const std::map<std::string, Answer>& answers);

// Nothing (and no error) when the file does not exist.
Result<std::map<std::string, Answer>> read_kept_answers(const std::string& path);
// Replaces `path` as a whole (a new file renamed over it, mode 0600), so a
// crash leaves the old answers or the new ones, never half of either.
Result<void> write_kept_answers(const std::string& path,
                                const std::map<std::string, Answer>& answers);

}  // namespace orvane::platform
