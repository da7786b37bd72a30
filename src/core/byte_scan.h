// Owns the scanning of bytes sixteen at a time: masks of the bytes of a piece
// that are line ends, NULs or high bytes, and the mask of four pieces at once.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// Bytes of one piece.
constexpr unsigned PieceBytes = 16;

/// Bit i is set where byte i of the piece at at equals a or b.
inline unsigned EitherMask(const char* at, char a, char b) {
#if defined(__SSE2__)
  const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(piece, _mm_set1_epi8(a)), _mm_cmpeq_epi8(piece, _mm_set1_epi8(b)))));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < PieceBytes; ++i) mask |= (at[i] == a || at[i] == b ? 1u : 0u) << i;
  return mask;
#endif
}

/// Copies the piece at from to to; bit i is set where byte i is NUL.
inline unsigned CopyPiece(char* to, const char* from) {
#if defined(__SSE2__)
  const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), piece);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, _mm_setzero_si128())));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < PieceBytes; ++i) {
    to[i] = from[i];
    mask |= (from[i] == '\0' ? 1u : 0u) << i;
  }
  return mask;
#endif
}

/// Copies the piece at from to to; bit i is set where byte i is 0x80 or above.
inline unsigned CopyPieceHighMask(char* to, const char* from) {
#if defined(__SSE2__)
  const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), piece);
  return static_cast<unsigned>(_mm_movemask_epi8(piece));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < PieceBytes; ++i) {
    to[i] = from[i];
    mask |= (static_cast<unsigned char>(from[i]) >= 0x80 ? 1u : 0u) << i;
  }
  return mask;
#endif
}

/// The masks of the four pieces from at on as one: bit i for byte i of the
/// sixty-four. A scan that steps sixty-four bytes at a time mostly finds
/// what it looks for in its first step, so its loop seldom turns and its
/// branch stays predictable whatever the lengths of the lines.
template <typename PieceMask>
inline std::uint64_t Mask64(const char* at, PieceMask mask) {
  return std::uint64_t{mask(at)} | std::uint64_t{mask(at + 16)} << 16 | std::uint64_t{mask(at + 32)} << 32 |
         std::uint64_t{mask(at + 48)} << 48;
}
