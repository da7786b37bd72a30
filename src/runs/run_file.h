// Owns the files of sorted runs: the writing of lines to a run in large
// blocks and the reading of them back, each line with its text and its key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/line_store.h"

/// Takes lines one at a time, in the order they are to stay in.
/// A run's buffer is at least this large, so even a small budget reads and
/// writes whole lines in few calls.
constexpr std::size_t MinimumBuffer = 4096;

class LineSink {
 public:
  virtual ~LineSink() = default;
  /// line is valid only during the call.
  virtual void Take(const LineNode* line) = 0;
};

/// Writes bytes to a descriptor through one large buffer; after a failed
/// write it drops everything and keeps the error.
class BlockWriter {
 public:
  /// A buffer of bufferSize bytes; writes go to fd from its current end,
  /// or, with at given, to the bytes of fd from at on.
  BlockWriter(int fd, std::size_t bufferSize, std::int64_t at = -1);
  void Put(const void* bytes, std::size_t count);
  /// Room for count bytes in the buffer, to be filled and then taken with
  /// Commit; none when the buffer has not that much room left.
  char* Room(std::size_t count) { return capacity_ - used_ >= count && !failed_ ? buffer_.get() + used_ : nullptr; }
  void Commit(std::size_t count) { used_ += count; }
  /// Writes what the buffer holds; false when any write failed.
  bool Finish();
  bool Failed() const { return failed_; }
  /// Why the write failed (errno); ENOSPC for a write of nothing.
  int Error() const { return error_; }
  /// Bytes put so far, the buffer included.
  std::uint64_t Size() const { return written_ + used_; }

 private:
  void Flush();
  void WriteOut(const char* at, std::size_t count);

  int fd_;
  std::int64_t at_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

/// Writes value at at as the files of runs and tallies store their numbers:
/// seven bits a byte, low bits first, the high bit set on all but the last
/// byte (at most 10 bytes). Returns the end of what it wrote.
inline char* PutNumber(char* at, std::uint64_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<char>(value);
  return at;
}

/// Reads a number that PutNumber wrote from at, before end, into value and
/// returns the end of it; nullptr when it does not end there.
inline const char* GetNumber(const char* at, const char* end, std::uint64_t* value) {
  std::uint64_t result = 0;
  for (unsigned shift = 0; at < end && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    result |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) {
      *value = result;
      return at;
    }
  }
  return nullptr;
}

/// Appends line to bytes as a run stores it, for RunWriter::TakeEncoded;
/// with ranked set as a ranked run stores it with rank. Returns the length
/// of its text.
std::size_t EncodeLine(const RunSettings& settings, const LineNode* line, std::string* bytes, bool ranked = false,
                       unsigned rank = 0);

/// A line of a run without ranks, read where its bytes lie.
struct StoredLine {
  char* text;
  char* key;
};

/// Reads the line a run without ranks stores at at, before end, into line;
/// returns where the next line starts, or none when no whole line is there.
char* ReadStoredLine(char* at, const char* end, StoredLine* line);

/// A line read back from a run: the line, and the rank its run stores
/// with it in numeric order.
struct RunLine {
  LineNode node;
  unsigned rank;
};

/// The rank of a line that a RunReader of ranked runs handed out.
inline unsigned RankOf(const LineNode* line) { return reinterpret_cast<const RunLine*>(line)->rank; }

/// Writes lines to a run. Each line is stored with its text and the key
/// the sort compared: an offset into the text, or the key's own bytes when
/// it lies in a sort copy; in a ranked run also with a rank of one byte.
class RunWriter : public LineSink {
 public:
  /// With at given, the run is written into the bytes of fd from at on.
  RunWriter(const RunSettings& settings, int fd, std::size_t bufferSize, bool ranked = false, std::int64_t at = -1)
      : settings_(settings), out_(fd, bufferSize, at), ranked_(ranked) {}
  /// In a ranked run, line is one a RunReader of ranked runs handed out.
  void Take(const LineNode* line) override { Put(line, ranked_ ? RankOf(line) : 0); }
  /// Takes a line of the store with its rank.
  void TakeRanked(const LineNode* line, unsigned rank) { Put(line, rank); }
  /// Takes lines that EncodeLine put into bytes.
  void TakeEncoded(const std::string& bytes, std::uint64_t lines) {
    out_.Put(bytes.data(), bytes.size());
    lines_ += lines;
  }
  bool Finish() { return out_.Finish(); }
  bool Failed() const { return out_.Failed(); }
  int Error() const { return out_.Error(); }
  std::uint64_t Size() const { return out_.Size(); }
  /// Lines taken so far.
  std::uint64_t Lines() const { return lines_; }

 private:
  void Put(const LineNode* line, unsigned rank);

  const RunSettings& settings_;
  BlockWriter out_;
  bool ranked_;
  std::uint64_t lines_ = 0;
};

/// Reads the lines of a run back, through one large buffer that grows only
/// for a line longer than it.
class RunReader {
 public:
  /// The run of the bytes from start up to end in fd; ranked: its lines
  /// carry a rank. With release, the bytes read are punched out of the file
  /// as the reading goes on, for a run that is read only once: the system
  /// need neither keep nor write back what has been merged.
  RunReader(int fd, std::uint64_t start, std::uint64_t end, std::size_t bufferSize, bool ranked = false,
            bool release = false);
  /// The next line, or none at the run's end or after a failed read; the
  /// line and its bytes stay valid until the next call. In a ranked run the
  /// line is the node of a RunLine.
  const LineNode* Next();
  bool Failed() const { return failed_; }

 private:
  bool Fill(std::size_t need);
  // Takes the bytes read so far out of the file.
  void Release();

  int fd_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;  // where the next read of the file starts
  bool release_;
  std::uint64_t released_;  // the bytes before it are taken out of the file
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // the first unread byte of the buffer
  std::size_t end_ = 0;    // behind the last byte read into the buffer
  RunLine line_{};
  bool ranked_;
  bool failed_ = false;
};
