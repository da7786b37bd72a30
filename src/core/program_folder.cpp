#include "core/program_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An installed program lies in PREFIX/bin and its table in PREFIX/share/lirk.
constexpr char InstalledProgramFolder[] = "bin";
constexpr char InstalledTableFolder[] = "../share/lirk/";

// The link the kernel keeps to the running program's file.
constexpr char SelfLink[] = "/proc/self/exe";

// The folder part of a path without links, its trailing '/' kept.
std::string FolderPart(const std::string& real) {
  const std::size_t slash = real.rfind('/');
  return slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
}

std::string RealFolderOf(const std::string& file) {
  char real[PATH_MAX];
  if (realpath(file.c_str(), real) == nullptr) return {};
  return FolderPart(real);
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FolderOfStartedFile(const char* programPath, const char* searchPath) {
  const std::string name = programPath != nullptr ? programPath : "";
  if (name.find('/') != std::string::npos) return RealFolderOf(name);
  if (name.empty() || searchPath == nullptr) return {};
  for (const char* entry = searchPath; *entry != '\0';) {
    const char* end = std::strchr(entry, ':');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
    const std::string folder(entry, length);
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = folder;
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (IsExecutableFile(candidate)) return RealFolderOf(candidate);
    }
    if (end == nullptr) break;
    entry = end + 1;
  }
  return {};
}

std::string RealProgramFolder(const char* programPath) {
  char real[PATH_MAX];
  const ssize_t length = readlink(SelfLink, real, sizeof real);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof real)
    return FolderPart(std::string(real, static_cast<std::size_t>(length)));
  return FolderOfStartedFile(programPath, std::getenv("PATH"));
}

bool FolderIsNamed(const std::string& folder, const char* name) {
  const std::size_t length = std::strlen(name);
  if (folder.size() < length + 2 || folder.back() != '/') return false;
  const std::size_t start = folder.size() - 1 - length;
  return folder[start - 1] == '/' && folder.compare(start, length, name) == 0;
}

std::string ReplaceFileName(const std::string& path, const char* name) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return name;
  return path.substr(0, separator + 1) + name;
}

// The table beside the program: beside the path it was started by when that
// holds a '/', else beside its real file, never in the current folder. When
// there is none there and the real file lies in a folder named bin, the
// table of the installation in ../share/lirk of that folder.
std::FILE* OpenCollationTable(const char* programPath) {
  const std::string started = programPath != nullptr ? programPath : "";
  const bool bySlash = started.find('/') != std::string::npos;
  const std::string realFolder = RealProgramFolder(started.c_str());
  std::string beside;
  if (bySlash) {
    beside = ReplaceFileName(started, CollationFileName);
  } else if (!realFolder.empty()) {
    beside = realFolder + CollationFileName;
  }
  std::FILE* file = beside.empty() ? nullptr : std::fopen(beside.c_str(), "rb");
  if (file != nullptr || !FolderIsNamed(realFolder, InstalledProgramFolder)) return file;
  return std::fopen((realFolder + InstalledTableFolder + CollationFileName).c_str(), "rb");
}
