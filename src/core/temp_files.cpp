#include "core/temp_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/interrupt.h"
#include "core/settings.h"

namespace {

constexpr char DefaultTempFolder[] = "/tmp";
constexpr char TempFilePattern[] = "%s/lirk-XXXXXX";

std::size_t OpenCount = 0;

}  // namespace

const char* TempFolder(const RunSettings& settings) {
  if (settings.tempDir[0] != '\0') return settings.tempDir;
  const char* variable = std::getenv("TMPDIR");
  if (variable != nullptr && variable[0] != '\0') return variable;
  return DefaultTempFolder;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool TempFile::Create(const char* folder) {
  Close();
  char path[4096 + sizeof TempFilePattern];
  const int length = std::snprintf(path, sizeof path, TempFilePattern, folder);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) {
    errno = ENAMETOOLONG;
    return false;
  }
  // Between mkstemp and unlink the name exists: no signal may end the
  // program there.
  const InterruptsHeld held;
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  unlink(path);
  fd_ = fd;
  ++OpenCount;
  return true;
}

void TempFile::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  --OpenCount;
}

std::size_t OpenTempFiles() { return OpenCount; }
