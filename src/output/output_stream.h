// Owns an output stream: its descriptor, its large buffer, and the file it
// writes, which replaces its target only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "output/target_file.h"

/// The stream a run writes through: the output file, the side file or a
/// file of the runs, one open at a time. The app makes one for each run and
/// hands it to what writes; the descriptor open stays where the signal
/// handler finds it (OutputFd). Dropped unfinished when it goes (a temporary
/// file is removed, an appended file cut back).
struct OutputStream {
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();

  int fd = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool failed = false;
  bool toStandardOutput = false;  ///< the stream writes to standard output
  std::int64_t placedEnd = -1;    ///< a placed stream: where its last byte must end; -1: none
  TargetFile file;                ///< the file it writes, when not standard output
};

/// Opens name for writing ("wb") or appending ("ab") through a buffer of
/// bufferSize bytes, as OpenTarget opens a file: a "wb" target goes to a
/// temporary file that is renamed over it on close where that keeps its
/// links, owner, group and mode; else it is written in place. A name of
/// standard output writes to it as it stands; a reader of it that has gone
/// ends the run as a closed pipe does.
bool OpenOutputStream(OutputStream& stream, const char* name, const char* mode, std::size_t bufferSize);

/// Opens name for writing anew like OpenOutputStream, but only through a
/// temporary file beside it; false, with nothing made or changed, where the
/// file would be written in place or is standard output.
bool OpenReplacingOutputStream(OutputStream& stream, const char* name, std::size_t bufferSize);

/// Opens the existing file name for writing exactly size bytes from byte
/// at on, in place; the close fails when another count was written.
bool OpenPlacedOutputStream(OutputStream& stream, const char* name, std::uint64_t at, std::uint64_t size,
                            std::size_t bufferSize);

/// The temporary file the open stream writes, which takes the target's name
/// once complete; none where it writes in place or to standard output.
const char* OutputTemporaryName(const OutputStream& stream);

/// Appends bytes to the open stream; a failure is remembered for the close.
void OutputBytes(OutputStream& stream, const char* bytes, std::size_t count);

/// A stretch of bytes gathered outside the stream's buffer.
struct OutputStretch {
  const char* bytes;
  std::size_t count;
};

/// Appends the stretches in their order, behind what the buffer holds, in
/// one write where the system takes it: they do not pass through the buffer.
void OutputStretches(OutputStream& stream, const OutputStretch* stretches, std::size_t count);

/// The free part of the open stream's buffer, lent to a writer that fills it
/// in place; room is 0 while no stream is open or after a failure.
struct OutputRoom {
  char* at;
  std::size_t room;
};

/// Lends the free part of the buffer. Until it is handed back with
/// ReturnOutputRoom, nothing else may write to the stream.
OutputRoom BorrowOutputRoom(const OutputStream& stream);

/// Takes back the buffer with what the writer left free of it.
void ReturnOutputRoom(OutputStream& stream, OutputRoom left);

/// Appends count bytes of the file fd from offset on to the open stream,
/// copied by the kernel where it can; false when fd could not be read (a
/// failed write is remembered for the close).
bool OutputFileBytes(OutputStream& stream, int fd, std::uint64_t offset, std::uint64_t count);

/// Flushes the stream and lends its descriptor and the place its next byte
/// goes to, for writers that put bytes there themselves; false for an
/// appending stream, whose writes always go to the end, or after a failure.
bool LendOutputFile(OutputStream& stream, int* fd, std::uint64_t* at);

/// Takes the stream back with count bytes written from the place lent on.
void ReturnOutputFile(OutputStream& stream, std::uint64_t count);

/// Remembers a failed write to the lent file for the close.
void FailOutput(OutputStream& stream);

/// Flushes and closes the stream; false when any write, flush, close or the
/// final rename failed (the target is then left as it was where it can be).
bool CloseOutputStream(OutputStream& stream);

/// Drops an open stream without finishing it: a temporary file is removed,
/// an appended file cut back.
void AbandonOutputStream(OutputStream& stream);
