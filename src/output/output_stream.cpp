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
void WriteFailed(OutputStream& stream) {
  if (stream.toStandardOutput && errno == EPIPE) EndAtClosedPipe();
  stream.failed = true;
}

void Flush(OutputStream& stream) {
  if (stream.used > 0 && !stream.failed && !WriteAll(stream.fd, stream.buffer.get(), stream.used)) WriteFailed(stream);
  stream.used = 0;
}

void TakeDescriptor(OutputStream& stream, int fd, std::size_t bufferSize) {
  OutputFd = fd;
  stream.buffer.reset(new (std::nothrow) char[bufferSize]);
  stream.capacity = stream.buffer ? bufferSize : 0;
  stream.used = 0;
  stream.failed = false;
  stream.fd = fd;
}

}  // namespace

OutputStream::~OutputStream() { AbandonOutputStream(*this); }

bool OpenReplacingOutputStream(OutputStream& stream, const char* name, std::size_t bufferSize) {
  AbandonOutputStream(stream);
  stream.toStandardOutput = false;
  if (NamesStandardOutput(name) || !OpenReplacingTarget(name, &stream.file)) return false;
  TakeDescriptor(stream, stream.file.fd, bufferSize);
  return true;
}

bool OpenPlacedOutputStream(OutputStream& stream, const char* name, std::uint64_t at, std::uint64_t size,
                            std::size_t bufferSize) {
  AbandonOutputStream(stream);
  stream.toStandardOutput = false;
  if (!OpenPlacedTarget(name, static_cast<off_t>(at), &stream.file)) return false;
  TakeDescriptor(stream, stream.file.fd, bufferSize);
  stream.placedEnd = static_cast<std::int64_t>(at + size);
  return true;
}

const char* OutputTemporaryName(const OutputStream& stream) {
  if (stream.fd < 0 || stream.toStandardOutput || stream.file.slot < 0) return nullptr;
  return TempNames[stream.file.slot].path;
}

bool OpenOutputStream(OutputStream& stream, const char* name, const char* mode, std::size_t bufferSize) {
  AbandonOutputStream(stream);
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

void AppendBytes(OutputStream& stream, const char* bytes, std::size_t count) {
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

void OutputBytes(OutputStream& stream, const char* bytes, std::size_t count) { AppendBytes(stream, bytes, count); }

void OutputStretches(OutputStream& stream, const OutputStretch* stretches, std::size_t count) {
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

bool OutputFileBytes(OutputStream& stream, int fd, std::uint64_t offset, std::uint64_t count) {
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

bool LendOutputFile(OutputStream& stream, int* fd, std::uint64_t* at) {
  if (stream.fd < 0 || stream.failed) return false;
  if ((fcntl(stream.fd, F_GETFL) & O_APPEND) != 0) return false;
  Flush(stream);
  const off_t place = lseek(stream.fd, 0, SEEK_CUR);
  if (place < 0 || stream.failed) return false;
  *fd = stream.fd;
  *at = static_cast<std::uint64_t>(place);
  return true;
}

void ReturnOutputFile(OutputStream& stream, std::uint64_t count) {
  if (stream.fd >= 0 && lseek(stream.fd, static_cast<off_t>(count), SEEK_CUR) < 0) stream.failed = true;
}

void FailOutput(OutputStream& stream) { stream.failed = true; }

OutputRoom BorrowOutputRoom(const OutputStream& stream) {
  if (stream.fd < 0 || stream.failed || !stream.buffer) return OutputRoom{nullptr, 0};
  return OutputRoom{stream.buffer.get() + stream.used, stream.capacity - stream.used};
}

void ReturnOutputRoom(OutputStream& stream, OutputRoom left) {
  if (left.at != nullptr) stream.used = static_cast<std::size_t>(left.at - stream.buffer.get());
}

bool CloseOutputStream(OutputStream& stream) {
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

void AbandonOutputStream(OutputStream& stream) {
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
