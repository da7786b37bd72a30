#include "core/program_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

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
