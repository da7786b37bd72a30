// Owns the copying of lines into the free part of an output buffer: texts
// in whole pieces as they are measured, records as their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_scan.h"
#include "output/output_stream.h"

// Copies text up to its NUL into to, sixty-four bytes at a time, and returns
// its length; room or more when the NUL is not among the first room bytes.
// Stores reach at most room bytes; loads reach at most 63 bytes behind the
// NUL.
inline std::size_t CopyText(char* to, const char* text, std::size_t room) {
  for (std::size_t i = 0; i + 64 <= room; i += 64) {
    const std::uint64_t nul = Mask64(text + i, [to, text](const char* at) { return CopyPiece(to + (at - text), at); });
    if (nul != 0) return i + static_cast<std::size_t>(__builtin_ctzll(nul));
  }
  return room;
}

// Writes a text of line mode (with the store's readable slack behind its
// NUL) and its line end, a NUL-terminated string of endLength bytes, into
// free when they fit, and moves free on; false, with nothing written, when
// they do not. The text is copied as it is measured, in whole pieces.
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

// Writes count bytes into free when they fit.
inline bool PutBytes(OutputRoom& free, const char* bytes, std::size_t count) {
  if (count > free.room) return false;
  std::memcpy(free.at, bytes, count);
  free.at += count;
  free.room -= count;
  return true;
}
