// Owns the temporary files of a run: the folder they are made in (--temp-dir,
// TMPDIR, /tmp), their private creation and their removal from the folder.
#pragma once

#include "core/settings.h"

/// The folder temporary files are made in: the --temp-dir folder, else
/// TMPDIR when it is set and not empty, else /tmp.
const char* TempFolder(const RunSettings& settings);

/// A private temporary file (mode 0600) that is open for reading and
/// writing and has no name in its folder: made without one (O_TMPFILE)
/// where the file system allows it, else by mkstemp with its name removed
/// the moment the file exists, the interrupt and the end signals held in
/// between. So no end of the program, whether normal, an error, a signal
/// or a kill, can leave it behind, and no signal handler needs a list of
/// names; the space goes back when the descriptor closes.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { Close(); }
  TempFile(TempFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  /// Makes the file in folder; false (with errno set) when it cannot.
  bool Create(const char* folder);
  /// Closes the file, which frees its space.
  void Close();
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
