#pragma once
// Handing a staged installer to the system.
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvane::update {

// What to start for the staging file at `path`, by its suffix: Windows
// installers themselves with their silent-update switches, an AppImage
// itself, anything else through the desktop's file opener.
std::vector<std::string> installer_command(const std::string& path);

// Makes an AppImage executable, starts the command with standard output and
// error on the null device, and leaves the child to run on its own. Fails
// with the operating system's error text when it cannot be started.
Result<void> start_installer(const std::string& path);

}  // namespace orvane::update
