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

// Starts the installer staged at `path` and open for reading as `file`,
// once the staging folder has been checked again and `path` still names
// that very file (failing as open_staged_file does otherwise). Kinds that
// run themselves are started by that path, which is also their argv[0] (an
// AppImage is first made 0755 through `file`); a package goes to the
// desktop's file opener by path. The child inherits only its standard
// streams, output and error going to the null device, and is left to run
// on its own. Fails with the operating system's error text when it cannot
// be started.
Result<void> start_installer(const std::string& path, int file);

}  // namespace orvane::update
