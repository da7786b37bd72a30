// Owns the reading of one input file whole into one buffer of the store: one
// read where the size is known and right, growing reads where it is not.
#pragma once

#include <cstddef>

/// The bytes of a file read whole; behind them lie a NUL and TextSlack more
/// zero bytes, so texts of line mode may be read in whole pieces.
struct FileContents {
  char* bytes = nullptr;
  std::size_t size = 0;
};

enum class ReadOutcome {
  Read,         ///< the file was read to its end
  OutOfMemory,  ///< the buffer for its bytes could not be had
  Failed,       ///< a read failed (a folder, a device error)
};

/// Reads from fd to the end of the file, whatever size the file claims: a
/// regular file whose size is right takes one buffer of that size, a file
/// that grows, claims no size (in /proc, say) or cannot seek (a pipe, a
/// device) takes a buffer that grows as it is filled.
ReadOutcome ReadWholeFile(int fd, FileContents* contents);
