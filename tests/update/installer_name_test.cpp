/*
 * Runs raw file names through clean_installer_name and then require_installer_kind, and compares
 * the joined result with a table. The first step that fails ends the chain, and its error is the
 * outcome. The rows show that directories are cut off, characters dropped and dots trimmed before
 * the length is judged, and that the extension is looked up in what remains. The second test calls
 * installer_kind directly, on names that were not cleaned.
 */
#include "update/installer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane::update {
namespace {

// "<cleaned name> <kind>" or the error string, so one column says it all.
std::string outcome(const std::string& filename) {
  auto name = clean_installer_name(filename);
  if (!name) return name.error();
  auto kind = require_installer_kind(*name);
  if (!kind) return kind.error();
  // Indexed by the enumerator's number, so the order has to be that of InstallerKind: moving a
  // kind there shifts the labels here, and a value above 3 would read past the end.
  static const char* const kKinds[] = {"exe", "msi", "appimage", "deb"};
  return *name + " " + kKinds[static_cast<int>(*kind)];
}

TEST(InstallerName, CleaningAndKind) {
  // 124 bytes plus the 4 of ".deb" make 128, the longest name accepted.
  const std::string a124(124, 'a');
  const struct {
    std::string filename;
    std::string expected;
  } cases[] = {
      {"../../tmp/Setup 1.2.EXE", "Setup1.2.EXE exe"},
      {"C:\\Downloads\\app.AppImage", "app.AppImage appimage"},
      {"a/b\\c.deb", "c.deb deb"},
      {"a\\b/c.deb", "c.deb deb"},
      {"...", "bad installer name"},
      {"dir/", "bad installer name"},
      {"dir\\", "bad installer name"},
      {"", "bad installer name"},
      {"   ", "bad installer name"},
      {"...setup.deb...", "setup.deb deb"},
      {".hidden.msi", "hidden.msi msi"},
      {"setup.zip", "unsupported installer kind"},
      {"setup.exe.zip", "unsupported installer kind"},
      {"setup.zip.exe", "setup.zip.exe exe"},
      {"SETUP.MSI", "SETUP.MSI msi"},
      {"pkg.Deb", "pkg.Deb deb"},
      {"tool.appimage", "tool.appimage appimage"},
      {".deb", "unsupported installer kind"},  // the dot is trimmed away
      {"my setup (1).deb", "mysetup1.deb deb"},
      {"x_y-z.deb\n", "x_y-z.deb deb"},
      {"\xC3\xBCpdate-\xC3\xA9.deb", "pdate-.deb deb"},
      {"setup.ex\xC3\xA9", "unsupported installer kind"},
      {a124 + ".deb", a124 + ".deb deb"},                // 128 bytes
      {"a" + a124 + ".deb", "bad installer name"},       // 129 bytes
      {" " + a124 + ".deb" + "?", a124 + ".deb deb"},    // dropped characters
      {".." + a124 + ".deb" + "..", a124 + ".deb deb"},  // trimmed dots
      {"far/away/" + std::string(200, 'b') + "/" + a124 + ".deb", a124 + ".deb deb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.filename), c.expected) << '"' << c.filename << '"';
  }
}

TEST(InstallerName, KindOfAnyNameIgnoresCaseAndChecksInOrder) {
  EXPECT_EQ(installer_kind("/tmp/orvane-update/A.ExE"), InstallerKind::Exe);
  EXPECT_EQ(installer_kind("x.APPIMAGE"), InstallerKind::AppImage);
  EXPECT_EQ(installer_kind("x.msi"), InstallerKind::Msi);
  // The last extension alone decides, and ".rpm" is no installer kind.
  EXPECT_EQ(installer_kind("x.deb.rpm"), std::nullopt);
  EXPECT_EQ(installer_kind("exe"), std::nullopt);
}

}  // namespace
}  // namespace orvane::update
