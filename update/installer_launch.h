#pragma once
// Handing a staged installer to the system.
#include <string>
#include <vector>

#include "base/result.h"

namespace orvane::update {

// What to start for the staging file at `path`, by its suffix: Windows
// installers themselves with their silent-update switches, an AppImage
// itself, anything else through the desktop's file opener. The first
// element is the program's argv[0].
std::vector<std::string> installer_command(const std::string& path);

// Starts the installer staged at `path` and open for reading as `file`:
// kinds that run themselves are executed from that descriptor, so no
// second lookup by name can pick another file (an AppImage is first made
// executable through it); a package goes to the desktop's file opener by
// path. Standard output and error go to the null device and the child is
// left to run on its own. Fails with the operating system's error text
// when it cannot be started.
Result<void> start_installer(const std::string& path, int file);

}  // namespace orvane::update
