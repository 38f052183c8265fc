#include "update/installer_launch.h"

#include <sys/stat.h>

#include "platform/process.h"
#include "update/installer_name.h"

namespace orvane::update {

std::vector<std::string> installer_command(const std::string& path) {
  switch (installer_kind(path).value_or(InstallerKind::Deb)) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
      return {path, "/S", "/UPDATE", "/R"};
    case InstallerKind::AppImage:
      return {path};
    case InstallerKind::Deb:
      break;
  }
  return {"xdg-open", path};
}

Result<void> start_installer(const std::string& path) {
  if (installer_kind(path) == InstallerKind::AppImage) {
    // A failure here shows up as the start's own error, which is the one
    // the page is told.
    (void)::chmod(path.c_str(), 0755);
  }
  using platform::Stream;
  auto pid = platform::spawn(installer_command(path),
                             platform::StdStreams{Stream::Inherit, Stream::Null, Stream::Null});
  if (!pid) return fail(pid.error());
  platform::reap_in_background(*pid);
  return {};
}

}  // namespace orvane::update
