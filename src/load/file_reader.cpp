#include "load/file_reader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/line_store.h"
#include "core/parallel.h"
#include "load/line_ends.h"

namespace {

// A file of unknown size is read into this much room first; the room
// doubles whenever it is full.
constexpr std::size_t FirstRoom = std::size_t{1} << 20;
// A pipe is asked to hold this much.
constexpr std::size_t PipeRoom = std::size_t{1} << 20;
// A full room is probed with a read of this many bytes for more behind it.
constexpr std::size_t ProbeBytes = 4096;
// Bytes behind the contents: their NUL and the readable slack of texts.
constexpr std::size_t Tail = 1 + TextSlack;
// A file of unknown size is first read into this much reserved room, where
// its bytes never move and only the pages written are had; where the
// address space is limited, into an eighth of the limit at most.
constexpr std::size_t ReservedRoomMost = std::size_t{1} << 30;
// A read into the reserved room asks for at most this much, so the bytes
// of a device that has them all at once are still told of in pieces.
constexpr std::size_t ArrivalPiece = std::size_t{1} << 20;

// A read under a limit asks for at most this much at once beyond the
// reserved room, so the limit is looked at often enough.
constexpr std::size_t LimitedPiece = std::size_t{8} << 20;

// Counts the lines of a read as its bytes arrive and tells when they pass
// the limit; without a limit, never.
class LimitWatch {
 public:
  explicit LimitWatch(const ReadLimit* limit) : limit_(limit) {}

  bool Active() const { return limit_ != nullptr; }
  std::uint64_t Lines() const { return lines_; }

  // The first got bytes at bytes are in: true when they pass the limit.
  bool Passed(const char* bytes, std::size_t got) {
    if (limit_ == nullptr || got == 0) return false;
    if (limit_->recordLength > 0) {
      lines_ = got / limit_->recordLength;
    } else if (counted_ == 0) {
      lines_ += FirstLineCounts(bytes, limit_->emptyApart) ? 1 : 0;
      counted_ = 1;
    }
    if (limit_->recordLength == 0 && got > counted_)
      lines_ += CountLineStarts(bytes, counted_, got, limit_->emptyApart);
    counted_ = std::max(counted_, got);
    return got + lines_ * limit_->perLine > limit_->room;
  }

 private:
  const ReadLimit* limit_;
  std::size_t counted_ = 0;
  std::uint64_t lines_ = 0;
};

// The bytes of a read under a limit, left to the caller.
void HandOver(char* bytes, std::size_t got, std::size_t bufferSize, bool reserved, const LimitWatch& watch,
              FileContents* contents) {
  contents->bytes = bytes;
  contents->size = got;
  contents->bufferSize = bufferSize;
  contents->reserved = reserved;
  contents->lines = watch.Lines();
}

// A regular file of this size or more is read by several threads at once,
// each into its own part of the buffer: the pages of the buffer are then
// found and filled in parallel, which costs most of a large read.
constexpr std::size_t ParallelReadFrom = std::size_t{8} << 20;
// Each thread reads at least this much.
constexpr std::size_t ParallelReadPart = std::size_t{4} << 20;

// Reads size bytes from offset 0 into bytes in parts, one thread a part;
// false when any part came back short or failed (the file changed or
// cannot be read), and then the file is read again from its start.
bool ReadInParallel(int fd, char* bytes, std::size_t size, unsigned threads, bool piecesToWorkers) {
  const std::size_t parts = std::min<std::size_t>(threads, size / ParallelReadPart);
  const std::size_t part = ((size + parts - 1) / parts + 4095) / 4096 * 4096;
  char complete[MaxWorkers] = {};
  RunInParallel(
      threads, parts,
      [&](std::size_t i) {
        std::size_t at = i * part;
        const std::size_t end = std::min(size, at + part);
        while (at < end) {
          const ssize_t n = pread(fd, bytes + at, end - at, static_cast<off_t>(at));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return;
          at += static_cast<std::size_t>(n);
        }
        complete[i] = 1;
      },
      piecesToWorkers);
  return std::all_of(complete, complete + parts, [](char done) { return done != 0; });
}

// Reads until room bytes are in or the file ends; false when a read fails.
bool ReadInto(int fd, char* into, std::size_t room, std::size_t* got) {
  std::size_t done = 0;
  while (done < room) {
    const ssize_t n = read(fd, into + done, room - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *got = done;
  return true;
}

// The room reserved for a file of unknown size: the store's when a test set
// one.
std::size_t ReservedRoom(const LineStore& store) {
  if (store.testing.reservedRoom != 0) return store.testing.reservedRoom;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return std::min<std::size_t>(ReservedRoomMost, static_cast<std::size_t>(limit.rlim_cur / 8));
  return ReservedRoomMost;
}

// The size a full room of room bytes grows to; room itself when it cannot.
std::size_t GrownRoom(std::size_t room) { return room <= SIZE_MAX / 4 ? 2 * room : SIZE_MAX - Tail; }

// The got bytes at bytes in a new buffer of count bytes, arriving told of
// the move; none when memory is out, and bytes stays as it is.
char* MovedBuffer(LineStore& store, char* bytes, std::size_t got, std::size_t count, ArrivingBytes* arriving) {
  if (arriving == nullptr) return GrowFileBuffer(store, bytes, got, count);
  char* larger = StartFileBuffer(store, count);
  if (larger == nullptr) return nullptr;
  std::memcpy(larger, bytes, got);
  arriving->Moved(bytes, larger);
  DropFileBuffer(bytes);
  return larger;
}

// Reads on into bytes, of which got are in and room may be filled, until
// the file ends, growing the buffer (it moves, arriving told of it, when
// given) whenever it is full; under a limit, until the bytes pass it.
ReadOutcome ReadGrowing(LineStore& store, int fd, char* bytes, std::size_t got, std::size_t room,
                        FileContents* contents, ArrivingBytes* arriving, LimitWatch& watch) {
  for (;;) {
    std::size_t read = 0;
    const std::size_t want = watch.Active() ? std::min(room - got, LimitedPiece) : room - got;
    if (!ReadInto(fd, bytes + got, want, &read)) {
      DropFileBuffer(bytes);
      return ReadOutcome::Failed;
    }
    got += read;
    if (watch.Passed(bytes, got)) {
      std::memset(bytes + got, 0, Tail);
      HandOver(bytes, got, room + Tail, false, watch, contents);
      return ReadOutcome::Passed;
    }
    if (read < want) break;
    if (got < room) continue;
    // The room is full: a file whose size was right ends here.
    char probe[ProbeBytes];
    std::size_t more = 0;
    if (!ReadInto(fd, probe, sizeof probe, &more)) {
      DropFileBuffer(bytes);
      return ReadOutcome::Failed;
    }
    if (more == 0) break;
    const std::size_t grown = GrownRoom(room);
    char* larger = grown > room ? MovedBuffer(store, bytes, got, grown + Tail, arriving) : nullptr;
    if (larger == nullptr) {
      DropFileBuffer(bytes);
      return ReadOutcome::OutOfMemory;
    }
    bytes = larger;
    std::memcpy(bytes + got, probe, more);
    got += more;
    room = grown;
  }
  std::memset(bytes + got, 0, Tail);
  if (watch.Active()) {
    HandOver(bytes, got, room + Tail, false, watch, contents);
    return ReadOutcome::Read;
  }
  if (!KeepFileBuffer(store, bytes, room + Tail)) return ReadOutcome::OutOfMemory;
  contents->bytes = bytes;
  contents->size = got;
  return ReadOutcome::Read;
}

// Reads a file of unknown size into reserved room, telling arriving of
// every read; a file larger than the room moves into a buffer of twice its
// size and is read on there. *reserved is false, with nothing read, when
// no room can be reserved.
ReadOutcome ReadIntoReservedRoom(LineStore& store, int fd, FileContents* contents, ArrivingBytes* arriving,
                                 LimitWatch& watch, bool* reserved) {
  const std::size_t room = ReservedRoom(store);
  char* bytes = room >= FirstRoom ? ReserveFileBuffer(store, room + Tail) : nullptr;
  *reserved = bytes != nullptr;
  if (bytes == nullptr) return ReadOutcome::OutOfMemory;
  std::size_t got = 0;
  bool failed = false;
  bool passed = false;
  while (got < room) {
    const ssize_t n = read(fd, bytes + got, std::min(ArrivalPiece, room - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (watch.Passed(bytes, got)) {
      passed = true;
      break;
    }
    if (arriving != nullptr) arriving->Arrived(bytes, got, room);
  }
  if (arriving != nullptr) arriving->Ended();
  if (passed) {
    // The bytes behind those read are untouched pages: zero.
    HandOver(bytes, got, room + Tail, true, watch, contents);
    return ReadOutcome::Passed;
  }
  char probe[ProbeBytes];
  std::size_t more = 0;
  if (failed || (got == room && !ReadInto(fd, probe, sizeof probe, &more))) {
    DropReservedFileBuffer(bytes, room + Tail);
    return ReadOutcome::Failed;
  }
  if (more > 0) {
    const std::size_t grown = GrownRoom(room);
    char* larger = grown > room ? StartFileBuffer(store, grown + Tail) : nullptr;
    if (larger != nullptr) {
      std::memcpy(larger, bytes, got);
      if (arriving != nullptr) arriving->Moved(bytes, larger);
      std::memcpy(larger + got, probe, more);
    }
    DropReservedFileBuffer(bytes, room + Tail);
    if (larger == nullptr) return ReadOutcome::OutOfMemory;
    return ReadGrowing(store, fd, larger, got + more, grown, contents, arriving, watch);
  }
  std::memset(bytes + got, 0, Tail);
  if (watch.Active()) {
    HandOver(bytes, got, room + Tail, true, watch, contents);
    return ReadOutcome::Read;
  }
  if (!KeepReservedFileBuffer(store, bytes, room + Tail, got + Tail)) return ReadOutcome::OutOfMemory;
  contents->bytes = bytes;
  contents->size = got;
  return ReadOutcome::Read;
}

}  // namespace

void SetReservedRoom(LineStore& store, std::size_t bytes) { store.testing.reservedRoom = bytes; }

bool HasKnownSize(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && lseek(fd, 0, SEEK_CUR) == 0;
}

bool KeepContents(LineStore& store, FileContents* contents) {
  if (contents->reserved)
    return KeepReservedFileBuffer(store, contents->bytes, contents->bufferSize, contents->size + Tail);
  return KeepFileBuffer(store, contents->bytes, contents->bufferSize);
}

void DropContents(FileContents* contents) {
  if (contents->bytes == nullptr) return;
  if (contents->reserved) {
    DropReservedFileBuffer(contents->bytes, contents->bufferSize);
  } else {
    DropFileBuffer(contents->bytes);
  }
  contents->bytes = nullptr;
}

ReadOutcome ReadWholeFile(LineStore& store, int fd, unsigned workers, bool piecesToWorkers, FileContents* contents,
                          ArrivingBytes* arriving, const ReadLimit* limit) {
  std::size_t room = FirstRoom;
  struct stat info {};
  // A file handed over part read (standard input, say) is read from where
  // it stands, as one of unknown size.
  const bool sized = HasKnownSize(fd);
  fstat(fd, &info);
  if (sized) room = static_cast<std::size_t>(info.st_size);
  // A pipe that holds more lets its writer hand over more with every read:
  // fewer reads and fewer switches between the two. Where it cannot grow,
  // it is read as it is.
  if (S_ISFIFO(info.st_mode)) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(PipeRoom));
  // Only a read of unknown size can pass a limit: a file's size is known.
  LimitWatch watch(sized ? nullptr : limit);
  if (!sized) {
    bool reserved = false;
    const ReadOutcome outcome = ReadIntoReservedRoom(store, fd, contents, arriving, watch, &reserved);
    if (reserved) return outcome;
  }
  char* bytes = StartFileBuffer(store, room + Tail);
  if (bytes == nullptr) return ReadOutcome::OutOfMemory;
  std::size_t got = 0;
  // The parts read in parallel leave the file's position at its start, so a
  // file that changed under them is read again as any other.
  const unsigned threads = workers;
  if (sized && room >= ParallelReadFrom && threads > 1 && ReadInParallel(fd, bytes, room, threads, piecesToWorkers) &&
      lseek(fd, static_cast<off_t>(room), SEEK_SET) == static_cast<off_t>(room))
    got = room;
  return ReadGrowing(store, fd, bytes, got, room, contents, nullptr, watch);
}
