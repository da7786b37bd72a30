// Owns the reading of a file in parts: each part read in pieces on several
// threads, and the next part read ahead into a second buffer while the last one is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>

/// Reads a file from its start into a buffer part by part. The bytes of a
/// part behind the place where it is cut start the next part. While a part
/// is used, the next one is read on a thread of its own into a second
/// buffer of the same size; a buffer grown for a long line reads on alone.
/// Behind the capacity of each buffer lie 1 + TextSlack more bytes. A file
/// that cannot seek (a pipe, a device) is read on from where it stands.
class PartReader {
 public:
  /// workers: the threads a part is read on, and whether it is read ahead.
  PartReader(int fd, std::size_t capacity, unsigned workers, bool piecesToWorkers = false);
  /// Waits for the read ahead.
  ~PartReader();
  PartReader(const PartReader&) = delete;
  PartReader& operator=(const PartReader&) = delete;

  /// False when the first buffer could not be had.
  bool Allocated() const { return buffers_[0] != nullptr; }
  /// Fills the buffer behind the bytes it holds, or takes what the read
  /// ahead brought; false when a read failed. Throws what the read ahead
  /// threw (memory that ran out on its thread).
  bool Fill();
  /// Moves the bytes held into a buffer of capacity bytes; false when
  /// memory is out. The parts are read without a second buffer from then on.
  bool Grow(std::size_t capacity);
  /// The bytes from cut on start the next part: they are set aside, the
  /// bytes behind cut are zeroed, and the read of the next part starts.
  void Cut(std::size_t cut);
  /// After the part before the cut has been used: the next part's bytes
  /// lie at the front of the buffer.
  void Next();
  /// Forgets the bytes held.
  void Drop() { filled_ = 0; }
  /// Before the first Fill: the count bytes at bytes, read from the file
  /// before, start the first part, the buffer grown to hold them; false
  /// when memory is out.
  bool Preload(const char* bytes, std::size_t count);
  /// The bytes read from the file so far.
  std::uint64_t BytesRead() const { return offset_; }

  char* Bytes() const { return buffers_[current_].get(); }
  std::size_t Filled() const { return filled_; }
  std::size_t Capacity() const { return capacity_; }
  /// The file has no more bytes to read.
  bool Ended() const { return ended_; }

 private:
  // Reads into the other buffer behind the bytes set aside there.
  void ReadAhead();
  // Reads count bytes at at from the file at offset, or on from where it stands.
  long long ReadBytes(char* at, std::size_t count, std::uint64_t offset) const;
  void Join();

  int fd_;
  unsigned workers_;
  bool piecesToWorkers_;  // a test's run: the pieces of a read run on the workers alone
  bool sequential_;       // the file cannot seek: it is read on from where it stands
  std::unique_ptr<char[]> buffers_[2];
  std::size_t current_ = 0;
  std::size_t capacity_;
  std::size_t filled_ = 0;
  std::uint64_t offset_ = 0;  // where the next read of the file starts
  bool ended_ = false;
  bool alone_ = false;       // no second buffer: carried bytes go to the front
  std::size_t carried_ = 0;  // bytes set aside for the next part
  std::string aside_;        // where they lie without a second buffer
  std::thread ahead_;
  bool aheadPending_ = false;        // a read ahead ran or runs
  long long aheadGot_ = 0;           // what it read, -1 when it failed
  std::exception_ptr aheadFailure_;  // what it threw, for the Fill that takes its part
};

/// Reads the count bytes of fd from offset on into at, in pieces on several
/// threads for a large part; the bytes read up to the first piece that the
/// end of the file cut short, or -1 when a read fails. workers: the threads
/// that may share the read.
long long ReadPart(int fd, char* at, std::size_t count, std::uint64_t offset, unsigned workers,
                   bool piecesToWorkers = false);

/// Where a part of the size bytes at bytes ends when it may store at most
/// lines lines: in front of the first line beyond them, or size when it
/// holds no more. Where emptyApart is set, empty lines are set aside and
/// not counted. Counted on up to workers threads for a large part.
std::size_t CutBehindLines(const char* bytes, std::size_t size, std::size_t lines, bool emptyApart, unsigned workers,
                           bool piecesToWorkers = false);

/// Reads count bytes of fd into at from where it stands, to its end at
/// most: the bytes read, or -1 when a read fails.
long long ReadOn(int fd, char* at, std::size_t count);
