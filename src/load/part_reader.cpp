#include "load/part_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/line_store.h"
#include "core/parallel.h"
#include "load/line_ends.h"

namespace {

// A part is read in pieces of this size, on several threads when it has more.
constexpr std::size_t PartReadPiece = std::size_t{8} << 20;
// The lines of a part are counted in pieces of this size, on several
// threads when it has more.
constexpr std::size_t CountPiece = std::size_t{4} << 20;

// A buffer of capacity bytes and the NUL and slack behind them; none when
// memory is out.
std::unique_ptr<char[]> PartBuffer(std::size_t capacity) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[capacity + 1 + TextSlack]);
}

}  // namespace

long long ReadPart(int fd, char* at, std::size_t count, std::uint64_t offset, unsigned workers, bool piecesToWorkers) {
  const std::size_t pieces = std::max<std::size_t>(1, (count + PartReadPiece - 1) / PartReadPiece);
  // The bytes of piece i: a whole piece, but the last.
  const auto pieceBytes = [count](std::size_t i) {
    return std::min(PartReadPiece, count - std::min(count, i * PartReadPiece));
  };
  std::vector<long long> got(pieces, 0);
  RunInParallel(
      workers, pieces,
      [&](std::size_t i) {
        const std::size_t from = i * PartReadPiece;
        const std::size_t n = pieceBytes(i);
        std::size_t done = 0;
        while (done < n) {
          const ssize_t r = pread(fd, at + from + done, n - done, static_cast<off_t>(offset + from + done));
          if (r < 0 && errno == EINTR) continue;
          if (r < 0) {
            got[i] = -1;
            return;
          }
          if (r == 0) break;
          done += static_cast<std::size_t>(r);
        }
        got[i] = static_cast<long long>(done);
      },
      piecesToWorkers);
  long long total = 0;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (got[i] < 0) return -1;
    total += got[i];
    if (static_cast<std::size_t>(got[i]) < pieceBytes(i)) break;
  }
  return total;
}

long long ReadOn(int fd, char* at, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t r = read(fd, at + done, count - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(done);
}

namespace {

// A regular file is read at offsets, in pieces on several threads.
bool CanSeek(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

PartReader::PartReader(int fd, std::size_t capacity, unsigned workers, bool piecesToWorkers)
    : fd_(fd), workers_(workers), piecesToWorkers_(piecesToWorkers), sequential_(!CanSeek(fd)), capacity_(capacity) {
  buffers_[0] = PartBuffer(capacity);
}

long long PartReader::ReadBytes(char* at, std::size_t count, std::uint64_t offset) const {
  return sequential_ ? ReadOn(fd_, at, count) : ReadPart(fd_, at, count, offset, workers_, piecesToWorkers_);
}

bool PartReader::Preload(const char* bytes, std::size_t count) {
  if (count > capacity_ && !Grow(count)) return false;
  std::memcpy(Bytes(), bytes, count);
  filled_ = count;
  return true;
}

PartReader::~PartReader() { Join(); }

void PartReader::Join() {
  if (ahead_.joinable()) ahead_.join();
}

bool PartReader::Fill() {
  long long got = 0;
  if (aheadPending_) {
    Join();
    aheadPending_ = false;
    if (aheadFailure_) std::rethrow_exception(std::exchange(aheadFailure_, nullptr));
    got = aheadGot_;
  } else {
    got = ReadBytes(Bytes() + filled_, capacity_ - filled_, offset_);
  }
  if (got < 0) return false;
  offset_ += static_cast<std::uint64_t>(got);
  ended_ = filled_ + static_cast<std::size_t>(got) < capacity_;
  filled_ += static_cast<std::size_t>(got);
  return true;
}

bool PartReader::Grow(std::size_t capacity) {
  std::unique_ptr<char[]> larger = PartBuffer(capacity);
  if (!larger) return false;
  std::memcpy(larger.get(), Bytes(), filled_);
  buffers_[current_] = std::move(larger);
  // Two buffers of the grown size would take twice what the long line needs.
  buffers_[current_ ^ 1].reset();
  alone_ = true;
  capacity_ = capacity;
  return true;
}

void PartReader::Cut(std::size_t cut) {
  carried_ = filled_ - cut;
  std::unique_ptr<char[]>& other = buffers_[current_ ^ 1];
  if (!alone_ && !other) {
    other = PartBuffer(capacity_);
    // Without memory for a second buffer the parts are read one by one.
    alone_ = !other;
  }
  if (alone_) {
    aside_.assign(Bytes() + cut, carried_);
  } else {
    std::memcpy(other.get(), Bytes() + cut, carried_);
  }
  // The loader needs a NUL and zero slack behind the part's last byte.
  std::memset(Bytes() + cut, 0, 1 + TextSlack);
  if (!alone_ && !ended_) ReadAhead();
}

void PartReader::ReadAhead() {
  char* at = buffers_[current_ ^ 1].get() + carried_;
  const std::size_t count = capacity_ - carried_;
  const std::uint64_t offset = offset_;
  aheadPending_ = true;
  // A run held to one thread reads the next part when it needs it.
  if (workers_ <= 1) {
    aheadGot_ = ReadBytes(at, count, offset);
    return;
  }
  try {
    ahead_ = std::thread([this, at, count, offset] {
      BecomeWorker();
      // What fails here fails the Fill that takes the part.
      try {
        aheadGot_ = ReadBytes(at, count, offset);
      } catch (...) {
        aheadFailure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to read on: the part is read now.
    aheadGot_ = ReadBytes(at, count, offset);
  }
}

void PartReader::Next() {
  if (alone_) {
    std::memcpy(Bytes(), aside_.data(), carried_);
  } else {
    current_ ^= 1;
  }
  filled_ = carried_;
  carried_ = 0;
}

std::size_t CutBehindLines(const char* bytes, std::size_t size, std::size_t lines, bool emptyApart, unsigned workers,
                           bool piecesToWorkers) {
  if (size == 0) return 0;
  // The first line starts at 0 (when it counts): each piece counts the
  // lines that start behind its first byte.
  std::size_t left = lines;
  if (FirstLineCounts(bytes, emptyApart) && left-- == 0) return 0;
  const std::size_t pieces = (size - 1 + CountPiece - 1) / CountPiece;
  std::vector<std::size_t> counts(pieces, 0);
  const auto pieceEnd = [size](std::size_t i) { return std::min(size, 1 + (i + 1) * CountPiece); };
  RunInParallel(
      workers, pieces,
      [&](std::size_t i) { counts[i] = CountLineStarts(bytes, 1 + i * CountPiece, pieceEnd(i), emptyApart); },
      piecesToWorkers);
  for (std::size_t i = 0; i < pieces; ++i) {
    if (counts[i] <= left) {
      left -= counts[i];
      continue;
    }
    // The part ends in front of the line beyond the lines it may store.
    for (std::size_t at = 1 + i * CountPiece;; ++at) {
      if (StartsLine(bytes, at, emptyApart) && left-- == 0) return at;
    }
  }
  return size;
}
