// Owns the reading of one input file whole into one buffer of the store: one
// read where the size is known and right, reads into room that never moves
// (and a growing buffer beyond it) where it is not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

/// The bytes of a file read whole; behind them lie a NUL and TextSlack more
/// zero bytes, so texts of line mode may be read in whole pieces.
struct FileContents {
  char* bytes = nullptr;
  std::size_t size = 0;
  /// A read under a limit: the bytes are not yet the store's; they lie in
  /// a buffer of bufferSize bytes, reserved room or not. See KeepContents.
  std::size_t bufferSize = 0;
  bool reserved = false;
  /// Under a limit: the lines counted in the bytes.
  std::uint64_t lines = 0;
};

/// How far a read of unknown size may go: its bytes and, for each line,
/// what the store takes for it, stay within room.
struct ReadLimit {
  std::uint64_t room;
  std::uint64_t perLine;         ///< what the store takes for a line
  bool emptyApart;               ///< empty lines are set aside, not stored
  std::size_t recordLength = 0;  ///< records of this length instead of lines (0: lines)
};

enum class ReadOutcome {
  Read,         ///< the file was read to its end
  OutOfMemory,  ///< the buffer for its bytes could not be had
  Failed,       ///< a read failed (a folder, a device error)
  Passed,       ///< the bytes passed the limit: those read so far, the file still open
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

/// True when fd is a file whose size is known and which is read from its
/// start: a regular file that is not empty, standard input among them.
bool HasKnownSize(int fd);

/// Reads from fd to the end of the file, whatever size the file claims: a
/// regular file whose size is right takes one buffer of that size, a file
/// that grows, claims no size (in /proc, say) or cannot seek (a pipe, a
/// device) takes a buffer that grows as it is filled: first room reserved
/// where it never moves, of which arriving (when given) is told, then,
/// for a file larger than that, a buffer that moves as it grows.
/// With a limit, a file of unknown size is read only while it stays within
/// it; its bytes (Read or Passed) are then the caller's, to be kept or
/// dropped, and a NUL and TextSlack zero bytes lie behind them.
/// A large file of known size is read on up to workers threads. The bytes
/// read whole are kept by store.
ReadOutcome ReadWholeFile(LineStore& store, int fd, unsigned workers, bool piecesToWorkers, FileContents* contents,
                          ArrivingBytes* arriving = nullptr, const ReadLimit* limit = nullptr);

/// The bytes of a read under a limit become store's; false, with them
/// freed, when memory is out.
bool KeepContents(LineStore& store, FileContents* contents);
/// The bytes of a read under a limit are freed.
void DropContents(FileContents* contents);

/// For tests: the room reserved in store for a file of unknown size (0: as
/// the address space allows).
void SetReservedRoom(LineStore& store, std::size_t bytes);
