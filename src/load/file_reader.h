// Owns the reading of one input file whole into one buffer of the store: one
// read where the size is known and right, reads into room that never moves
// (and a growing buffer beyond it) where it is not.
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

/// Is told of the bytes of a file of unknown size as they arrive, while
/// the buffer they lie in stays where it is.
class ArrivingBytes {
 public:
  virtual ~ArrivingBytes() = default;
  /// The first got bytes at bytes are in; they change no more, and the
  /// bytes from got on are still being written, up to room bytes in all.
  virtual void Arrived(char* bytes, std::size_t got, std::size_t room) = 0;
  /// No more bytes arrive at the buffer told of: the read ends, fails or
  /// moves the bytes; from now on the bytes in are the listener's too.
  virtual void Ended() = 0;
  /// The bytes at from (still there) lie at to now: after Ended, whenever
  /// the buffer moves as it grows.
  virtual void Moved(const char* from, char* to) = 0;
};

/// Reads from fd to the end of the file, whatever size the file claims: a
/// regular file whose size is right takes one buffer of that size, a file
/// that grows, claims no size (in /proc, say) or cannot seek (a pipe, a
/// device) takes a buffer that grows as it is filled: first room reserved
/// where it never moves, of which arriving (when given) is told, then,
/// for a file larger than that, a buffer that moves as it grows.
ReadOutcome ReadWholeFile(int fd, FileContents* contents, ArrivingBytes* arriving = nullptr);

/// For tests: the room reserved for a file of unknown size (0: as the
/// address space allows).
void SetReservedRoom(std::size_t bytes);
