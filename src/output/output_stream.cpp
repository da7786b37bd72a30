#include "output/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/standard_streams.h"
#include "output/target_file.h"

namespace {

struct Stream {
  int fd = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool failed = false;
  bool toStandardOutput = false;  ///< the stream writes to standard output
  std::int64_t placedEnd = -1;    ///< a placed stream: where its last byte must end; -1: none
  TargetFile file;                ///< the file it writes, when not standard output
};

// The one output stream open at a time: the output file, the side file or
// a file of the runs, written by the walks and the merges of every stage;
// every run ends by abandoning it (a temporary file is removed), whichever
// way it ends.
Stream TheStream;

inline Stream& Out() { return TheStream; }

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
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

// A reader of standard output that has gone wants no more: the run ends
// there at once. Every other failure is remembered for the close.
void WriteFailed(Stream& stream) {
  if (stream.toStandardOutput && errno == EPIPE) EndAtClosedPipe();
  stream.failed = true;
}

void Flush(Stream& stream) {
  if (stream.used > 0 && !stream.failed && !WriteAll(stream.fd, stream.buffer.get(), stream.used)) WriteFailed(stream);
  stream.used = 0;
}

void TakeDescriptor(Stream& stream, int fd, std::size_t bufferSize) {
  OutputFd = fd;
  stream.buffer.reset(new (std::nothrow) char[bufferSize]);
  stream.capacity = stream.buffer ? bufferSize : 0;
  stream.used = 0;
  stream.failed = false;
  stream.fd = fd;
}

}  // namespace

bool OpenReplacingOutputStream(const char* name, std::size_t bufferSize) {
  Stream& stream = Out();
  AbandonOutputStream();
  stream.toStandardOutput = false;
  if (NamesStandardOutput(name) || !OpenReplacingTarget(name, &stream.file)) return false;
  TakeDescriptor(stream, stream.file.fd, bufferSize);
  return true;
}

bool OpenPlacedOutputStream(const char* name, std::uint64_t at, std::uint64_t size, std::size_t bufferSize) {
  Stream& stream = Out();
  AbandonOutputStream();
  stream.toStandardOutput = false;
  if (!OpenPlacedTarget(name, static_cast<off_t>(at), &stream.file)) return false;
  TakeDescriptor(stream, stream.file.fd, bufferSize);
  stream.placedEnd = static_cast<std::int64_t>(at + size);
  return true;
}

const char* OutputTemporaryName() {
  const Stream& stream = Out();
  if (stream.fd < 0 || stream.toStandardOutput || stream.file.slot < 0) return nullptr;
  return TempNames[stream.file.slot].path;
}

bool OpenOutputStream(const char* name, const char* mode, std::size_t bufferSize) {
  Stream& stream = Out();
  AbandonOutputStream();
  const bool append = mode[0] == 'a';
  int fd = -1;
  stream.toStandardOutput = NamesStandardOutput(name);
  if (stream.toStandardOutput) {
    // Written where standard output already stands, appended or not, and
    // never through a temporary file. The console's texts so far go out
    // first: a reader that stops early ends the run at once.
    FlushConsole();
    fd = dup(STDOUT_FILENO);
    if (fd < 0) return false;
  } else {
    if (!OpenTarget(name, append, &stream.file)) return false;
    fd = stream.file.fd;
  }
  TakeDescriptor(stream, fd, bufferSize);
  return true;
}

namespace {

void AppendBytes(Stream& stream, const char* bytes, std::size_t count) {
  if (stream.fd < 0 || stream.failed) return;
  if (stream.used + count > stream.capacity) {
    Flush(stream);
    if (count >= stream.capacity) {
      if (!WriteAll(stream.fd, bytes, count)) WriteFailed(stream);
      return;
    }
  }
  std::memcpy(stream.buffer.get() + stream.used, bytes, count);
  stream.used += count;
}

}  // namespace

void OutputBytes(const char* bytes, std::size_t count) { AppendBytes(Out(), bytes, count); }

void OutputStretches(const OutputStretch* stretches, std::size_t count) {
  Stream& stream = Out();
  if (stream.fd < 0 || stream.failed) return;
  Flush(stream);
  // As many stretches a call as the system takes; a short write goes on
  // where it stopped.
  constexpr std::size_t MostAtOnce = 64;
  iovec parts[MostAtOnce];
  std::size_t next = 0;     // the first stretch not yet in parts
  std::size_t skipped = 0;  // bytes of stretch next - taken already written
  while (next < count && !stream.failed) {
    std::size_t taken = 0;
    for (std::size_t i = next; i < count && taken < MostAtOnce; ++i, ++taken) {
      const std::size_t from = taken == 0 ? skipped : 0;
      parts[taken].iov_base = const_cast<char*>(stretches[i].bytes + from);
      parts[taken].iov_len = stretches[i].count - from;
    }
    const ssize_t written = writev(stream.fd, parts, static_cast<int>(taken));
    if (written < 0) {
      if (errno == EINTR) continue;
      WriteFailed(stream);
      return;
    }
    // Past the stretches the write took whole, into the one it took in part.
    auto left = static_cast<std::size_t>(written);
    for (std::size_t k = 0; k < taken && left >= parts[k].iov_len; ++k) {
      left -= parts[k].iov_len;
      ++next;
      skipped = 0;
    }
    if (next < count && left > 0) skipped += left;
  }
}

bool OutputFileBytes(int fd, std::uint64_t offset, std::uint64_t count) {
  Stream& stream = Out();
  if (stream.fd < 0 || stream.failed) return true;
  Flush(stream);
  auto from = static_cast<off_t>(offset);
  // The kernel copies between the files without passing the bytes through
  // this process; where it cannot (other file systems, an appending
  // stream), they go through the buffer.
  while (count > 0 && !stream.failed) {
    const ssize_t copied = copy_file_range(fd, &from, stream.fd, nullptr, count, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;
    count -= static_cast<std::uint64_t>(copied);
  }
  while (count > 0 && !stream.failed) {
    if (stream.used == stream.capacity) Flush(stream);
    const std::size_t room = stream.capacity > stream.used ? stream.capacity - stream.used : 0;
    if (room == 0) return false;
    const ssize_t got = pread(fd, stream.buffer.get() + stream.used, std::min<std::uint64_t>(room, count), from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    stream.used += static_cast<std::size_t>(got);
    from += got;
    count -= static_cast<std::uint64_t>(got);
  }
  return true;
}

bool LendOutputFile(int* fd, std::uint64_t* at) {
  Stream& stream = Out();
  if (stream.fd < 0 || stream.failed) return false;
  if ((fcntl(stream.fd, F_GETFL) & O_APPEND) != 0) return false;
  Flush(stream);
  const off_t place = lseek(stream.fd, 0, SEEK_CUR);
  if (place < 0 || stream.failed) return false;
  *fd = stream.fd;
  *at = static_cast<std::uint64_t>(place);
  return true;
}

void ReturnOutputFile(std::uint64_t count) {
  Stream& stream = Out();
  if (stream.fd >= 0 && lseek(stream.fd, static_cast<off_t>(count), SEEK_CUR) < 0) stream.failed = true;
}

void FailOutput() { Out().failed = true; }

OutputRoom BorrowOutputRoom() {
  const Stream& stream = Out();
  if (stream.fd < 0 || stream.failed || !stream.buffer) return OutputRoom{nullptr, 0};
  return OutputRoom{stream.buffer.get() + stream.used, stream.capacity - stream.used};
}

void ReturnOutputRoom(OutputRoom left) {
  Stream& stream = Out();
  if (left.at != nullptr) stream.used = static_cast<std::size_t>(left.at - stream.buffer.get());
}

bool CloseOutputStream() {
  Stream& stream = Out();
  if (stream.fd < 0) return true;
  Flush(stream);
  OutputFd = -1;
  bool ok = !stream.failed;
  // A placed result that filled more or less than its bytes would shift
  // what others placed behind it.
  if (ok && stream.placedEnd >= 0 && lseek(stream.fd, 0, SEEK_CUR) != stream.placedEnd) ok = false;
  stream.placedEnd = -1;
  if (stream.toStandardOutput) {
    if (close(stream.fd) != 0) ok = false;
  } else {
    ok = CloseTarget(&stream.file, ok);
  }
  stream.fd = -1;
  stream.buffer.reset();
  return ok;
}

void AbandonOutputStream() {
  Stream& stream = Out();
  stream.placedEnd = -1;
  if (stream.fd >= 0) {
    OutputFd = -1;
    if (stream.toStandardOutput) {
      close(stream.fd);
    } else {
      CloseTarget(&stream.file, false);
    }
    stream.fd = -1;
  }
  stream.buffer.reset();
  stream.used = 0;
}
