/*
 * Recognises standard output by its name first, then by file identity.
 */
#include "core/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

bool IsStandardStreamName(const char* name) { return std::strcmp(name, StandardStreamName) == 0; }

bool NamesStandardOutput(const char* name) {
  if (IsStandardStreamName(name)) return true;
  if (name[0] == '\0') return false;
  struct stat out {};
  struct stat named {};
  // Inode numbers are unique only within one device, so both must match.
  return fstat(STDOUT_FILENO, &out) == 0 && stat(name, &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}
