// Owns how a file the run writes is opened and finished: written anew through
// a temporary file beside it that takes its name once complete, in place
// where a rename cannot keep the file what it is, or appended to and cut
// back when the append fails. Knows nothing of what is written.
#pragma once

#include <sys/types.h>

#include <climits>

/// A file being written: the descriptor the bytes go to and what finishing
/// it does.
struct TargetFile {
  int fd = -1;
  int slot = -1;               ///< the handler's slot of the temporary file's name; -1: written in place
  bool replaces = false;       ///< the temporary file replaces a file that exists: it reaches the disk first
  bool appends = false;        ///< appended to from appendStart on
  off_t appendStart = 0;       ///< the length of an appended regular file before the run wrote to it
  char target[PATH_MAX] = {};  ///< the file the temporary file is renamed over
};

/// Opens name for writing anew, or with append for appending. A file that
/// is not there, or a regular file of one link, is written to a temporary
/// file beside the file the name leads to, with its owner, group and mode
/// (a new one with the mode the umask leaves), which CloseTarget renames
/// over it. In place, as a plain open writes it: a device, a FIFO, a file
/// of more than one link, one whose owner or mode the temporary file cannot
/// take, a folder that is not writable, a dangling link. False (errno set)
/// when name cannot be opened at all.
bool OpenTarget(const char* name, bool append, TargetFile* file);

/// Opens name for writing anew only where OpenTarget would write a temporary
/// file beside it; false, with nothing made or changed, where it would write
/// in place or not at all.
bool OpenReplacingTarget(const char* name, TargetFile* file);

/// Opens the existing regular file name in place, for writing from byte at
/// on, neither made nor cut; false (errno set) when it cannot be.
bool OpenPlacedTarget(const char* name, off_t at, TargetFile* file);

/// Closes the file. complete: the bytes are all written; a temporary file
/// that replaces a file reaches the disk, then takes its name. Not complete,
/// or when that fails: the temporary file is removed, an appended file cut
/// back to its old length, so the target is as it was (a file written in
/// place keeps what reached it). True when the target holds the new bytes.
bool CloseTarget(TargetFile* file, bool complete);
