/*
 * Gathers output in one large buffer and writes it to a descriptor when the buffer fills.
 * OpenOutputStream must succeed before output has any effect, and CloseOutputStream delivers the
 * verdict: a write error only sets a flag, after which further output is ignored. A target that is
 * also an input goes to a temporary file, which replaces it only after everything was written and
 * closed. OutputFd, TempOutputPath and TempOutputActive mirror this state outside the stream and
 * must change along with it.
 */
#include "core/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/interrupt.h"
#include "core/line_store.h"

namespace {

// A negative fd means closed. While a stream is open, used stays within capacity, and failed, once
// set, lasts until the next open.
struct Stream {
  int fd = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool failed = false;
  bool viaTemp = false;
  char target[4096] = {};
};

Stream TheStream;

inline Stream& Out() { return TheStream; }

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    // write may take only part of the bytes, so the loop goes on with the rest; a signal before
    // the first byte just repeats the call.
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

void Flush(Stream& stream) {
  if (stream.used > 0 && !stream.failed && !WriteAll(stream.fd, stream.buffer.get(), stream.used))
    stream.failed = true;
  // The buffer is emptied even after a failure; its bytes are then lost, which the close reports.
  stream.used = 0;
}

// True when name is one of the input files: writing it in place would
// destroy input that a failed or interrupted run still needs.
bool IsInputFile(const char* name, struct stat* found) {
  struct stat target {};
  // A target that does not exist yet, or is a device or pipe, is never treated as an input.
  if (stat(name, &target) != 0 || !S_ISREG(target.st_mode)) return false;
  for (InputFile* entry = InputFiles; entry != nullptr; entry = entry->next) {
    struct stat input {};
    // Device and inode identify the file itself, so another spelling of the path or a hard link is
    // recognised too.
    if (stat(entry->path, &input) == 0 && input.st_dev == target.st_dev &&
        input.st_ino == target.st_ino) {
      *found = target;
      return true;
    }
  }
  return false;
}

}  // namespace

bool OpenOutputStream(const char* name, const char* mode, std::size_t bufferSize) {
  Stream& stream = Out();
  // Comes first because a stream still open may own the temporary file whose name is about to be
  // overwritten.
  AbandonOutputStream();
  const bool append = mode[0] == 'a';
  struct stat original {};
  int fd = -1;
  if (!append && IsInputFile(name, &original) &&
      std::strlen(name) + 16 < sizeof TempOutputPath) {
    std::snprintf(TempOutputPath, sizeof TempOutputPath, "%s.lirk-XXXXXX", name);
    // mkstemp replaces the six X in place, so TempOutputPath then holds the real name.
    fd = mkstemp(TempOutputPath);
    if (fd < 0) return false;
    TempOutputActive = 1;
    // mkstemp creates the file for its owner alone; without the original mode the rename would
    // change the permissions of the target.
    fchmod(fd, original.st_mode & 07777);
    stream.viaTemp = true;
    std::snprintf(stream.target, sizeof stream.target, "%s", name);
  } else {
    int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    fd = open(name, flags, 0666);
    if (fd < 0) return false;
    stream.viaTemp = false;
  }
  stream.buffer.reset(new (std::nothrow) char[bufferSize]);
  // Without memory for the buffer the capacity is 0, and the bytes go straight to the descriptor.
  stream.capacity = stream.buffer ? bufferSize : 0;
  stream.used = 0;
  stream.failed = false;
  stream.fd = fd;
  OutputFd = fd;
  return true;
}

void OutputBytes(const char* bytes, std::size_t count) {
  Stream& stream = Out();
  if (stream.fd < 0 || stream.failed) return;
  if (stream.used + count > stream.capacity) {
    Flush(stream);
    // The flush keeps the order. With capacity 100 and 90 used, 20 more bytes are buffered after
    // it, while 150 are written directly.
    if (count >= stream.capacity) {
      if (!WriteAll(stream.fd, bytes, count)) stream.failed = true;
      return;
    }
  }
  std::memcpy(stream.buffer.get() + stream.used, bytes, count);
  stream.used += count;
}

void OutputLine(const char* text, std::size_t length, const char* end, std::size_t endLength) {
  Stream& stream = Out();
  if (stream.used + length + endLength > stream.capacity) {
    OutputBytes(text, length);
    OutputBytes(end, endLength);
    return;
  }
  // Closing frees the buffer but leaves capacity as it was, so this test is what prevents a copy
  // through a null pointer.
  if (stream.fd < 0 || stream.failed) return;
  char* to = stream.buffer.get() + stream.used;
  std::memcpy(to, text, length);
  std::memcpy(to + length, end, endLength);
  stream.used += length + endLength;
}

namespace {

constexpr std::size_t NotCopied = SIZE_MAX;

// Copies text up to its NUL into to, sixty-four bytes at a time, and
// returns its length; NotCopied when the NUL is not among the first room
// bytes. Stores reach at most room bytes; loads reach at most 63 bytes
// behind the NUL. Most texts end within the first piece, so the loop seldom
// turns and its branch stays predictable.
inline std::size_t CopyText(char* to, const char* text, std::size_t room) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto copy = [zero](char* into, const char* from) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into), piece);
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, zero))));
  };
  // Only whole pieces are stored. With room 100 and the NUL at 70, the second piece would end at
  // 128, so the result is NotCopied although the text would fit.
  for (std::size_t i = 0; i + 64 <= room; i += 64) {
    // Each piece yields 16 bits, joined into one 64-bit mask. A NUL at offset 21 is bit 5 of the
    // second piece, hence bit 21 of the mask, and the count of trailing zeros gives 21.
    const std::uint64_t nul = copy(to + i, text + i) | copy(to + i + 16, text + i + 16) << 16 |
                              copy(to + i + 32, text + i + 32) << 32 | copy(to + i + 48, text + i + 48) << 48;
    if (nul != 0) return i + static_cast<std::size_t>(__builtin_ctzll(nul));
  }
  return NotCopied;
#else
  const std::size_t length = std::strlen(text);
  if (length >= room) return NotCopied;
  std::memcpy(to, text, length);
  return length;
#endif
}

// A text that does not fit the rest of the buffer.
[[gnu::noinline]] void OutputLongText(const char* text, const char* end, std::size_t endLength) {
  OutputLine(text, std::strlen(text), end, endLength);
}

}  // namespace

void OutputText(const char* text, const char* end, std::size_t endLength) {
  Stream& stream = Out();
  if (stream.fd < 0 || stream.failed) return;
  // A line end of one or two bytes is stored as two (the second may be its NUL).
  const std::size_t free = stream.capacity - stream.used;
  // More than two free bytes are required, or the subtraction below could wrap around.
  if ((endLength == 1 || endLength == 2) && free > 2) {
    char* to = stream.buffer.get() + stream.used;
    const std::size_t length = CopyText(to, text, free - 2);
    if (length != NotCopied) {
      std::memcpy(to + length, end, 2);
      // Only endLength bytes count, so after a one-byte line end the next line overwrites the
      // extra byte. When the copy did not succeed, used is unchanged and the stored bytes are
      // overwritten likewise.
      stream.used += length + endLength;
      return;
    }
  }
  OutputLongText(text, end, endLength);
}

bool CloseOutputStream() {
  Stream& stream = Out();
  if (stream.fd < 0) return true;
  Flush(stream);
  // Cleared before the close, so it never holds a descriptor number that was already given back.
  OutputFd = -1;
  // close can report a write error that was delayed until now, so it counts as a failed write.
  if (close(stream.fd) != 0) stream.failed = true;
  stream.fd = -1;
  stream.buffer.reset();
  bool ok = !stream.failed;
  if (stream.viaTemp) {
    // Until this rename the input keeps its old content; after any failure the temporary file is
    // removed and the input stays as it was.
    if (ok && rename(TempOutputPath, stream.target) != 0) ok = false;
    if (!ok) unlink(TempOutputPath);
    TempOutputActive = 0;
    stream.viaTemp = false;
  }
  return ok;
}

// Buffered bytes are discarded unwritten. With nothing open this only resets the buffer, so
// OpenOutputStream can call it every time.
void AbandonOutputStream() {
  Stream& stream = Out();
  if (stream.fd >= 0) {
    OutputFd = -1;
    close(stream.fd);
    stream.fd = -1;
  }
  if (stream.viaTemp) {
    unlink(TempOutputPath);
    TempOutputActive = 0;
    stream.viaTemp = false;
  }
  stream.buffer.reset();
  stream.used = 0;
}

bool OutputStreamOpen() { return Out().fd >= 0; }
