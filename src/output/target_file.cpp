#include "output/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/interrupt.h"

namespace {

// Behind the name of a file written anew: the name of its temporary file.
constexpr char TempSuffix[] = ".lirk-XXXXXX";
// The rights a new file asks for, less the umask, as a plain open makes it.
constexpr mode_t NewFileRights = 0666;
// The rights of a file that may be kept: the permission bits with set-id and sticky bits.
constexpr mode_t KeptRights = 07777;

mode_t RightsOfNewFile() {
  const mode_t mask = umask(0);
  umask(mask);
  return NewFileRights & ~mask;
}

int FreeSlot() {
  for (int slot = 0; slot < TempNameSlots; ++slot) {
    if (!TempNames[slot].active) return slot;
  }
  return -1;
}

// The temporary name of path: path and TempSuffix; a name too long for that
// keeps as much of its start as a name of the folder may hold.
bool TempNameOf(const char* path, char* to, std::size_t size) {
  const char* slash = std::strrchr(path, '/');
  const std::size_t folder = slash != nullptr ? static_cast<std::size_t>(slash + 1 - path) : 0;
  const std::size_t keep = std::min(std::strlen(path) - folder, std::size_t{NAME_MAX} - (sizeof TempSuffix - 1));
  const int length = std::snprintf(to, size, "%.*s%s", static_cast<int>(folder + keep), path, TempSuffix);
  return length >= 0 && static_cast<std::size_t>(length) < size;
}

// Makes the temporary file beside file->target in slot; -1 when it cannot
// be made (a folder that is not writable, a name too long).
int MakeBeside(TargetFile* file, int slot) {
  TempName& name = TempNames[slot];
  if (!TempNameOf(file->target, name.path, sizeof name.path)) return -1;
  // The handler removes the file from the moment it exists, also when
  // another thread takes the signal.
  const InterruptsHeld held;
  ++TempFilesInMaking;
  const int fd = mkstemp(name.path);
  if (fd >= 0) {
    name.active = 1;
    file->slot = slot;
  }
  --TempFilesInMaking;
  return fd;
}

void DropBeside(TargetFile* file, int fd) {
  const InterruptsHeld held;
  close(fd);
  TempName& name = TempNames[file->slot];
  unlink(name.path);
  name.active = 0;
  file->slot = -1;
}

// The temporary file that is to take the place of name, or -1 where the
// file is written in place. The rename keeps the file what it was only
// when no other name leads to it and the temporary file can take its
// owner, group and mode; it goes beside the file the name leads to, so a
// link stays a link.
int OpenReplacement(const char* name, TargetFile* file) {
  const int slot = FreeSlot();
  if (slot < 0) return -1;
  struct stat found {};
  if (stat(name, &found) == 0) {
    if (!S_ISREG(found.st_mode) || found.st_nlink != 1) return -1;
    if (realpath(name, file->target) == nullptr) return -1;
    const int fd = MakeBeside(file, slot);
    if (fd < 0) return -1;
    const bool owned =
        (found.st_uid == geteuid() && found.st_gid == getegid()) || fchown(fd, found.st_uid, found.st_gid) == 0;
    if (!owned || fchmod(fd, found.st_mode & KeptRights) != 0) {
      DropBeside(file, fd);
      return -1;
    }
    file->replaces = true;
    return fd;
  }
  // A name that leads nowhere: a link whose file is missing is followed by
  // the plain open, which makes that file.
  struct stat link {};
  if (errno != ENOENT || lstat(name, &link) == 0) return -1;
  const int length = std::snprintf(file->target, sizeof file->target, "%s", name);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof file->target) return -1;
  const int fd = MakeBeside(file, slot);
  if (fd < 0) return -1;
  if (fchmod(fd, RightsOfNewFile()) != 0) {
    DropBeside(file, fd);
    return -1;
  }
  return fd;
}

// Back to the length it had, unless someone else wrote behind the run's
// last byte: what others appended stays.
void CutBack(const TargetFile& file) {
  struct stat status {};
  const off_t end = lseek(file.fd, 0, SEEK_CUR);
  if (fstat(file.fd, &status) == 0 && end >= 0 && status.st_size == end) {
    int ignored = ftruncate(file.fd, file.appendStart);
    (void)ignored;
  }
}

}  // namespace

bool OpenTarget(const char* name, bool append, TargetFile* file) {
  *file = TargetFile{};
  if (!append) {
    file->fd = OpenReplacement(name, file);
    if (file->fd >= 0) return true;
  }
  const int fd = open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), NewFileRights);
  if (fd < 0) return false;
  file->fd = fd;
  struct stat status {};
  if (append && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const InterruptsHeld held;
    file->appends = true;
    file->appendStart = status.st_size;
    AppendStart = status.st_size;
    AppendFd = fd;
  }
  return true;
}

bool OpenReplacingTarget(const char* name, TargetFile* file) {
  *file = TargetFile{};
  file->fd = OpenReplacement(name, file);
  return file->fd >= 0;
}

bool OpenPlacedTarget(const char* name, off_t at, TargetFile* file) {
  *file = TargetFile{};
  const int fd = open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool placed = fstat(fd, &status) == 0;
  if (placed && !S_ISREG(status.st_mode)) {
    errno = EINVAL;
    placed = false;
  }
  if (!placed || lseek(fd, at, SEEK_SET) != at) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  file->fd = fd;
  return true;
}

bool CloseTarget(TargetFile* file, bool complete) {
  if (file->fd < 0) return complete;
  bool ok = complete;
  // The new bytes are on the disk before they take the place of the old.
  if (ok && file->replaces && fsync(file->fd) != 0) ok = false;
  if (file->appends) {
    const InterruptsHeld held;
    if (!ok) CutBack(*file);
    AppendFd = -1;
  }
  if (close(file->fd) != 0) ok = false;
  file->fd = -1;
  if (file->slot >= 0) {
    // An interrupt waits until the target is replaced or the temporary file gone.
    const InterruptsHeld held;
    TempName& name = TempNames[file->slot];
    if (ok && rename(name.path, file->target) != 0) ok = false;
    if (!ok) unlink(name.path);
    name.active = 0;
    file->slot = -1;
  }
  return ok;
}
