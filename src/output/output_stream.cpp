#include "output/output_stream.h"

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

#include "core/interrupt.h"
#include "core/line_store.h"

namespace {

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
  if (stream.used > 0 && !stream.failed && !WriteAll(stream.fd, stream.buffer.get(), stream.used)) stream.failed = true;
  stream.used = 0;
}

// True when name is one of the input files: writing it in place would
// destroy input that a failed or interrupted run still needs.
bool IsInputFile(const char* name, struct stat* found) {
  struct stat target {};
  if (stat(name, &target) != 0 || !S_ISREG(target.st_mode)) return false;
  for (InputFile* entry = InputFiles; entry != nullptr; entry = entry->next) {
    struct stat input {};
    if (stat(entry->path, &input) == 0 && input.st_dev == target.st_dev && input.st_ino == target.st_ino) {
      *found = target;
      return true;
    }
  }
  return false;
}

}  // namespace

bool OpenOutputStream(const char* name, const char* mode, std::size_t bufferSize) {
  Stream& stream = Out();
  AbandonOutputStream();
  const bool append = mode[0] == 'a';
  struct stat original {};
  int fd = -1;
  if (!append && IsInputFile(name, &original) && std::strlen(name) + 16 < sizeof TempOutputPath) {
    std::snprintf(TempOutputPath, sizeof TempOutputPath, "%s.lirk-XXXXXX", name);
    fd = mkstemp(TempOutputPath);
    if (fd < 0) return false;
    TempOutputActive = 1;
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
  stream.capacity = stream.buffer ? bufferSize : 0;
  stream.used = 0;
  stream.failed = false;
  stream.fd = fd;
  OutputFd = fd;
  return true;
}

namespace {

void AppendBytes(Stream& stream, const char* bytes, std::size_t count) {
  if (stream.fd < 0 || stream.failed) return;
  if (stream.used + count > stream.capacity) {
    Flush(stream);
    if (count >= stream.capacity) {
      if (!WriteAll(stream.fd, bytes, count)) stream.failed = true;
      return;
    }
  }
  std::memcpy(stream.buffer.get() + stream.used, bytes, count);
  stream.used += count;
}

}  // namespace

void OutputBytes(const char* bytes, std::size_t count) { AppendBytes(Out(), bytes, count); }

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
  if (close(stream.fd) != 0) stream.failed = true;
  stream.fd = -1;
  stream.buffer.reset();
  bool ok = !stream.failed;
  if (stream.viaTemp) {
    if (ok && rename(TempOutputPath, stream.target) != 0) ok = false;
    if (!ok) unlink(TempOutputPath);
    TempOutputActive = 0;
    stream.viaTemp = false;
  }
  return ok;
}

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
