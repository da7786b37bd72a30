// Owns the words of the keyword form and the compare they are matched with;
// the reading of the arguments turns each into what it stands for.
#pragma once

#include <cstdint>
#include <cstring>

constexpr char KeywordNumeric[] = "numeric";
constexpr char KeywordNocase[] = "nocase";
constexpr char KeywordColstart[] = "colstart";
constexpr char KeywordFrom[] = "from";
constexpr char KeywordTo[] = "to";

/// colstart takes the next argument as its column only in this range.
constexpr std::int32_t MaxKeywordColumn = 9999;

/// Compares with the letters A to Z of text folded, as the keywords are matched.
inline bool EqualsIgnoringCase(const char* text, const char* keyword) {
  for (;; ++text, ++keyword) {
    char a = *text;
    const char b = *keyword;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
    if (a == '\0') return true;
  }
}

/// True when next is a name that the keyword to takes as the output name.
inline bool TakenByTo(const char* next) {
  return next != nullptr && next[0] != '\0' && next[0] != '-' && std::strcmp(next, KeywordFrom) != 0;
}
