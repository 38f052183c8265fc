#pragma once
#include <string_view>

#include "base/result.h"
#include "platform/app.h"

namespace orvane::shell {

// An address whose first four bytes are exactly "http" is a web address and
// must parse as an absolute URL (the error is the parser's reason); anything
// else opens the start page. An unparsable web address never falls back.
Result<platform::Page> choose_page(std::string_view panel_address);

}  // namespace orvane::shell
