#include "load/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/line_store.h"
#include "core/parallel.h"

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

// A regular file of this size or more is read by several threads at once,
// each into its own part of the buffer: the pages of the buffer are then
// found and filled in parallel, which costs most of a large read.
constexpr std::size_t ParallelReadFrom = std::size_t{8} << 20;
// Each thread reads at least this much.
constexpr std::size_t ParallelReadPart = std::size_t{4} << 20;

// Reads size bytes from offset 0 into bytes in parts, one thread a part;
// false when any part came back short or failed (the file changed or
// cannot be read), and then the file is read again from its start.
bool ReadInParallel(int fd, char* bytes, std::size_t size, unsigned threads) {
  const std::size_t parts = std::min<std::size_t>(threads, size / ParallelReadPart);
  const std::size_t part = ((size + parts - 1) / parts + 4095) / 4096 * 4096;
  char complete[MaxWorkers] = {};
  RunInParallel(threads, parts, [&](std::size_t i) {
    std::size_t at = i * part;
    const std::size_t end = std::min(size, at + part);
    while (at < end) {
      const ssize_t n = pread(fd, bytes + at, end - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
    complete[i] = 1;
  });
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

}  // namespace

ReadOutcome ReadWholeFile(int fd, FileContents* contents) {
  std::size_t room = FirstRoom;
  struct stat info {};
  // A file handed over part read (standard input, say) is read from where
  // it stands, as one of unknown size.
  const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && lseek(fd, 0, SEEK_CUR) == 0;
  if (sized) room = static_cast<std::size_t>(info.st_size);
  // A pipe that holds more lets its writer hand over more with every read:
  // fewer reads and fewer switches between the two. Where it cannot grow,
  // it is read as it is.
  if (S_ISFIFO(info.st_mode)) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(PipeRoom));
  char* bytes = StartFileBuffer(room + Tail);
  if (bytes == nullptr) return ReadOutcome::OutOfMemory;
  std::size_t got = 0;
  // The parts read in parallel leave the file's position at its start, so a
  // file that changed under them is read again as any other.
  const unsigned threads = WorkerCount();
  if (sized && room >= ParallelReadFrom && threads > 1 && ReadInParallel(fd, bytes, room, threads) &&
      lseek(fd, static_cast<off_t>(room), SEEK_SET) == static_cast<off_t>(room))
    got = room;
  for (;;) {
    std::size_t read = 0;
    if (!ReadInto(fd, bytes + got, room - got, &read)) {
      DropFileBuffer(bytes);
      return ReadOutcome::Failed;
    }
    got += read;
    if (got < room) break;
    // The room is full: a file whose size was right ends here.
    char probe[ProbeBytes];
    std::size_t more = 0;
    if (!ReadInto(fd, probe, sizeof probe, &more)) {
      DropFileBuffer(bytes);
      return ReadOutcome::Failed;
    }
    if (more == 0) break;
    const std::size_t grown = room <= SIZE_MAX / 4 ? 2 * room : SIZE_MAX - Tail;
    char* larger = grown > room ? GrowFileBuffer(bytes, got, grown + Tail) : nullptr;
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
  if (!KeepFileBuffer(bytes, room + Tail)) return ReadOutcome::OutOfMemory;
  contents->bytes = bytes;
  contents->size = got;
  return ReadOutcome::Read;
}
