#pragma once
// The shell's words in the user's language.

namespace orvane::shell {

// Takes the locale from the environment (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) and the shell's catalogs from `locale_dir`, before the toolkit
// starts. Strings with no translation, and every string under the C
// locale, stay English.
void use_translations(const char* locale_dir);

}  // namespace orvane::shell
