#include "core/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/line_store.h"

namespace {

// A file of unknown size is read into this much room first; the room
// doubles whenever it is full.
constexpr std::size_t FirstRoom = std::size_t{1} << 20;
// A full room is probed with a read of this many bytes for more behind it.
constexpr std::size_t ProbeBytes = 4096;
// Bytes behind the contents: their NUL and the readable slack of texts.
constexpr std::size_t Tail = 1 + TextSlack;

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
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) room = static_cast<std::size_t>(info.st_size);
  char* bytes = StartFileBuffer(room + Tail);
  if (bytes == nullptr) return ReadOutcome::OutOfMemory;
  std::size_t got = 0;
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
    char* larger = grown > room ? GrowFileBuffer(bytes, grown + Tail) : nullptr;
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
