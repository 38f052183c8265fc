// Installer-name cleaning on any bytes: a cleaned name is never empty, never
// over the limit, holds only the kept characters, has no separator and
// neither starts nor ends with a dot, and cleaning it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/installer_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::update;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cleaned = clean_installer_name(text);
  (void)installer_kind(text);
  if (!cleaned) return 0;
  const std::string& name = *cleaned;
  if (name.empty() || name.size() > kMaxInstallerNameBytes) std::abort();
  if (name.front() == '.' || name.back() == '.') std::abort();
  for (char c : name) {
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    if (!kept) std::abort();
  }
  auto again = clean_installer_name(name);
  if (!again || *again != name) std::abort();
  (void)require_installer_kind(name);
  return 0;
}
