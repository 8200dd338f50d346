// The message catalogue (see messages.h).
#include "platform/messages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

std::atomic<Language> Current{Language::Japanese};
// Filled once at start-up, before any other thread runs; read-only after.
std::unordered_map<std::string_view, const char*> English;

bool IsSet(const char* value) { return value && value[0]; }

}  // namespace

void SetMessageCatalogue(const MessagePair* pairs, size_t count) {
  English.clear();
  for (size_t i = 0; i < count; i++) English[pairs[i].source] = pairs[i].english;
}

Language LanguageOfLocaleNames(const char* language, const char* lcAll, const char* lcMessages,
                               const char* lang) {
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  std::string_view name = IsSet(locale) ? locale : "C";
  bool plain = name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
  // LANGUAGE is a list ("de:en"); its first entry counts.
  if (IsSet(language) && !plain) name = std::string_view(language, std::strcspn(language, ":"));
  bool japanese = name.size() >= 2 && name.compare(0, 2, "ja") == 0 &&
                  (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
  return japanese ? Language::Japanese : Language::English;
}

Language LanguageOfLocale() {
  return LanguageOfLocaleNames(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                               std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

void SetLanguage(Language language) { Current = language; }
Language CurrentLanguage() { return Current.load(); }

const char* Tr(const char* source) {
  if (!source || Current.load() == Language::Japanese) return source;
  auto it = English.find(source);
  return it == English.end() ? source : it->second;
}
