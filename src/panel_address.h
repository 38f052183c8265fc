#pragma once
#include <string_view>

namespace orvane {
// Fixed when the program is built; one generated file per executable.
extern const std::string_view kPanelAddress;
}
