/*
 * Resets the run around a fuzz case and wraps the POSIX file calls the fuzz targets share. Two
 * paths are process-wide state, each fixed by its first use: the temporary folder and the folder
 * the process started in. Setup calls come first, since they record the start folder and redirect
 * standard output; cases then write and read files, and a failed check ends in Fail, which aborts.
 */
#include "fuzz_support.h"

#include "cli/console_input.h"
#include "core/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lirkfuzz {

namespace {

// Frees what a run holds and makes the clean start of a new one.
void CleanStart(RunData& run) {
  // Must precede the reset, which overwrites the members through which the run reaches its store.
  ReleaseStore(run);
  static_cast<RunData&>(run) = RunData{};
  ResetAnswers();
  ResetConsole();
}

}  // namespace

// The RunData base is value-initialised first, so the release in CleanStart meets empty members.
CaseRun::CaseRun() : RunData{} { CleanStart(*this); }

CaseRun::~CaseRun() { CleanStart(*this); }

namespace {

std::string Folder;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  // A folder the run made unreadable is opened up before it is removed.
  chmod(path, 0700);
  // A nonzero result stops the nftw walk, leaving the remaining entries in place.
  return remove(path);
}

void RemovePrivateFolder() {
  if (!Folder.empty()) RemoveTree(Folder);
}

}  // namespace

const std::string& PrivateFolder() {
  if (Folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lirk-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make the private folder", pattern);
    Folder = pattern;
    // Registered once, as Folder is no longer empty afterwards. An abort runs no exit handlers, so
    // a failed check leaves the folder behind.
    std::atexit(RemovePrivateFolder);
  }
  return Folder;
}

const std::string& StartFolder() {
  static const std::string folder = [] {
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr) Fail("cannot read the current folder");
    return std::string(path);
  }();
  return folder;
}

void KeepArtifactsInStartFolder(int* argc, char*** argv) {
  constexpr char Flag[] = "-artifact_prefix=";
  // Taken now, before any case changes the current folder.
  const std::string& start = StartFolder();
  for (int i = 1; i < *argc; ++i) {
    // The size less one leaves out the NUL, making this a prefix match that accepts any value
    // after the sign.
    if (std::strncmp((*argv)[i], Flag, sizeof Flag - 1) == 0) return;
  }
  // The new vector lives as long as the process: the fuzzer keeps it.
  static std::vector<char*> args;
  // Static because args keeps a pointer into it. A start folder /work gives
  // -artifact_prefix=/work/.
  static std::string prefix = Flag + start + "/";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, prefix.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) Fail("cannot make a folder", path);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Fail("cannot write a file", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at done.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("cannot write a file", path);
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// FTW_DEPTH visits contents before their folder, which remove needs empty; FTW_PHYS keeps the walk
// from following links out of the tree.
void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// "a\n%%\nb" gives "a\n" and "b"; empty data gives one empty part.
std::vector<std::string_view> SplitSections(std::string_view data) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  std::size_t line = 0;
  while (line <= data.size()) {
    std::size_t end = data.find('\n', line);
    if (end == std::string_view::npos) end = data.size();
    if (data.substr(line, end - line) == "%%") {
      sections.push_back(data.substr(start, line - start));
      // Without the clamp, a final "%%" lacking a newline would put start past the end, and the
      // last substr would throw.
      start = end < data.size() ? end + 1 : data.size();
    }
    line = end + 1;
  }
  sections.push_back(data.substr(start));
  return sections;
}

void SilenceConsole() {
  // Text already buffered still reaches the old output.
  std::fflush(stdout);
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0) Fail("cannot open /dev/null");
  dup2(null, STDOUT_FILENO);
  close(null);
}

std::string DescriptorsUnder(const std::string& folder) {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return list;
  // The slash keeps /tmp/ab from matching folder /tmp/a.
  const std::string prefix = folder + "/";
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == STDOUT_FILENO) continue;
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strncmp(target, prefix.c_str(), prefix.size()) == 0)
      list += std::string(entry->d_name) + " -> " + target + "\n";
  }
  closedir(dir);
  return list;
}

std::string Visible(std::string_view bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    // Backslash is escaped too, so a literal \x41 in the input cannot be mistaken for byte 41.
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n*** lirk fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace lirkfuzz
