// Owns the one open output stream: its descriptor, its large buffer, and the
// temporary file that stands in for an input file until it is complete.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// Opens name for writing ("wb") or appending ("ab") through a buffer of
/// bufferSize bytes. A "wb" target that is one of the input files is written
/// to a temporary file in its folder and renamed over it on close.
bool OpenOutputStream(const char* name, const char* mode, std::size_t bufferSize);

/// Appends bytes to the open stream; a failure is remembered for the close.
void OutputBytes(const char* bytes, std::size_t count);

/// The free part of the open stream's buffer, written in place by PutText;
/// room is 0 while no stream is open or after a failure.
struct OutputRoom {
  char* at;
  std::size_t room;
};
extern OutputRoom OutputFree;

/// Appends a text that PutText did not write, and its line end, through the
/// stream with its checks.
void OutputTextSlowly(const char* text, const char* end, std::size_t endLength);

/// Copies text up to its NUL into to, sixty-four bytes at a time, and
/// returns its length; room or more when the NUL is not among the first
/// room bytes. Stores reach at most room bytes; loads reach at most 63 bytes
/// behind the NUL. Most texts end within the first piece, so the loop seldom
/// turns and its branch stays predictable.
inline std::size_t CopyText(char* to, const char* text, std::size_t room) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto copy = [zero](char* into, const char* from) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into), piece);
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, zero))));
  };
  for (std::size_t i = 0; i + 64 <= room; i += 64) {
    const std::uint64_t nul = copy(to + i, text + i) | copy(to + i + 16, text + i + 16) << 16 |
                              copy(to + i + 32, text + i + 32) << 32 | copy(to + i + 48, text + i + 48) << 48;
    if (nul != 0) return i + static_cast<std::size_t>(__builtin_ctzll(nul));
  }
  return room;
#else
  std::size_t length = 0;
  while (length < room && text[length] != '\0') ++length;
  for (std::size_t i = 0; i < length; ++i) to[i] = text[i];
  return length;
#endif
}

/// Writes a NUL-terminated text of line mode (with the store's readable
/// slack behind its NUL) and its line end, a NUL-terminated string of
/// endLength bytes, into free when they fit, and moves free on; false, with
/// nothing written, when they do not. The text is copied as it is measured,
/// in whole pieces. A caller that writes many lines keeps a copy of
/// OutputFree for the walk and hands it back before any other call.
inline bool PutText(OutputRoom& free, const char* text, const char* end, std::size_t endLength) {
  // A line end of one or two bytes is stored as two (the second may be its NUL).
  if ((endLength != 1 && endLength != 2) || free.room <= 2) return false;
  const std::size_t room = free.room - 2;
  const std::size_t length = CopyText(free.at, text, room);
  if (length >= room) return false;
  free.at[length] = end[0];
  free.at[length + 1] = end[1];
  free.at += length + endLength;
  free.room -= length + endLength;
  return true;
}

/// Flushes and closes the stream; false when any write, flush, close or the
/// final rename failed (the temporary file is then removed).
bool CloseOutputStream();

/// Drops an open stream without finishing it; a temporary file is removed.
void AbandonOutputStream();

bool OutputStreamOpen();
