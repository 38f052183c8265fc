#include "shell/translations.h"

#include <glib/gi18n.h>

#include <clocale>

namespace orvane::shell {

void use_translations(const char* locale_dir) {
  setlocale(LC_ALL, "");
  bindtextdomain(ORVANE_TEXT_DOMAIN, locale_dir);
  // The toolkit takes every string as UTF-8, whatever the locale's charset.
  bind_textdomain_codeset(ORVANE_TEXT_DOMAIN, "UTF-8");
  textdomain(ORVANE_TEXT_DOMAIN);
}

}  // namespace orvane::shell
