// Owns what ends a line in an input file, LF, CR or CR LF, and how long a
// kept line may be; the loaders find line ends through it alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/byte_scan.h"

/// A kept line holds at most this many characters; the rest are counted only.
constexpr std::size_t MaxLineLength = 8191;

/// The first LF or CR from p on, or end. The buffer has readable bytes
/// behind end, so it is read in whole pieces of sixty-four bytes.
inline char* FindLineEnd(char* p, char* end) {
  for (; p < end; p += 64) {
    const std::uint64_t hits = Mask64(p, [](const char* at) { return EitherMask(at, '\n', '\r'); });
    if (hits != 0) return std::min(p + __builtin_ctzll(hits), end);
  }
  return end;
}

/// Where the line after the one ending at lineEnd starts: a CR followed by
/// an LF ends its line together with it.
inline char* NextLine(char* lineEnd, char* end) {
  if (lineEnd == end) return end;
  if (*lineEnd == '\n') return lineEnd + 1;
  return (lineEnd + 1 < end && lineEnd[1] == '\n') ? lineEnd + 2 : lineEnd + 1;
}

/// The length of the line from p to lineEnd without its trailing blanks
/// and tabs, where they are trimmed.
inline std::size_t TrimmedLength(const char* p, std::size_t length, bool trim) {
  if (trim) {
    while (length > 0 && (p[length - 1] == ' ' || p[length - 1] == '\t')) --length;
  }
  return length;
}

/// A plain line is stored as it is: it is neither empty nor too long, and
/// no NUL leads it.
inline bool IsPlainLine(const char* p, std::size_t length) {
  return length != 0 && length < MaxLineLength && p[0] != '\0';
}

/// A line starts at i (above 0): behind an LF, or behind a CR that no LF
/// follows; where empty lines are apart, only a line that is not empty.
inline bool StartsLine(const char* bytes, std::size_t i, bool emptyApart) {
  const auto isEnd = [](char c) { return c == '\n' || c == '\r'; };
  if (emptyApart) return isEnd(bytes[i - 1]) && !isEnd(bytes[i]);
  return bytes[i - 1] == '\n' || (bytes[i - 1] == '\r' && bytes[i] != '\n');
}

/// The lines that start in [from, to) (from above 0) as StartsLine tells;
/// written as a sum of comparisons, so the loop runs on whole vectors.
inline std::size_t CountLineStarts(const char* bytes, std::size_t from, std::size_t to, bool emptyApart) {
  std::size_t count = 0;
  if (emptyApart) {
    for (std::size_t i = from; i < to; ++i)
      count += static_cast<std::size_t>((bytes[i - 1] == '\n') | (bytes[i - 1] == '\r')) &
               static_cast<std::size_t>((bytes[i] != '\n') & (bytes[i] != '\r'));
  } else {
    for (std::size_t i = from; i < to; ++i)
      count += static_cast<std::size_t>(bytes[i - 1] == '\n') |
               (static_cast<std::size_t>(bytes[i - 1] == '\r') & static_cast<std::size_t>(bytes[i] != '\n'));
  }
  return count;
}

/// The first line of a buffer counts where empty lines are stored, or
/// where it is not empty.
inline bool FirstLineCounts(const char* bytes, bool emptyApart) {
  return !emptyApart || (bytes[0] != '\n' && bytes[0] != '\r');
}
