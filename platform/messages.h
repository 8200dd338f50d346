// The message catalogue: the program's texts are written in the handheld's
// Japanese, and shown in the language of the player's locale (Japanese for
// a Japanese locale, English for any other) or the one the player chose.
// The catalogue (Japanese text to English) is the application's; the
// platform's own texts (Cancel, OK, Open) are looked up in it as well.
#pragma once

#include <cstddef>
#include <string>

enum class Language { Japanese, English };

struct MessagePair {
  const char* source;   // as written in the program
  const char* english;  // the same with the same printf conversions
};
void SetMessageCatalogue(const MessagePair* pairs, size_t count);

// The locale's language as gettext would read it: the first entry of
// LANGUAGE (unless the locale is C or POSIX), else the first set of LC_ALL,
// LC_MESSAGES and LANG. "ja" (ja_JP.UTF-8, ja) is Japanese; any other,
// C and none included, English.
Language LanguageOfLocaleNames(const char* language, const char* lcAll, const char* lcMessages,
                               const char* lang);
Language LanguageOfLocale();  // from the environment

void SetLanguage(Language language);
Language CurrentLanguage();

// `source` in the current language: itself in Japanese, or when the
// catalogue has no English for it.
const char* Tr(const char* source);
inline std::string Tr(const std::string& source) { return std::string(Tr(source.c_str())); }
