#include "core/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/interrupt.h"
#include "core/settings.h"

namespace {

constexpr char DefaultTempFolder[] = "/tmp";
constexpr char TempFilePattern[] = "%s/lirk-XXXXXX";
// Readable and writable by the owner only, as mkstemp makes its files.
constexpr mode_t UnnamedFileMode = 0600;

}  // namespace

const char* TempFolder(const RunSettings& settings) {
  if (settings.tempDir[0] != '\0') return settings.tempDir;
  const char* variable = std::getenv("TMPDIR");
  if (variable != nullptr && variable[0] != '\0') return variable;
  return DefaultTempFolder;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  // Without this test, self-assignment would close the very descriptor it should keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool TempFile::Create(const char* folder) {
  Close();
  // A file without a name from its first moment: nothing, not even a kill,
  // can leave it in the folder. Where the file system cannot make one, the
  // name is made and removed at once.
  const int unnamed = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, UnnamedFileMode);
  if (unnamed >= 0) {
    fd_ = unnamed;
    return true;
  }
  char path[4096 + sizeof TempFilePattern];
  const int length = std::snprintf(path, sizeof path, TempFilePattern, folder);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) {
    errno = ENAMETOOLONG;
    return false;
  }
  // Between mkstemp and unlink the name exists: no signal may end the
  // program there, neither on this thread nor, taken by another, before
  // this one has removed the name.
  const InterruptsHeld held;
  ++TempFilesInMaking;
  const int fd = mkstemp(path);
  const int error = errno;
  if (fd >= 0) unlink(path);
  --TempFilesInMaking;
  if (fd < 0) {
    errno = error;
    return false;
  }
  fd_ = fd;
  return true;
}

void TempFile::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}
