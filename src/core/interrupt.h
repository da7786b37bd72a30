// Owns the console interrupt and the other signals that end a run: the
// handler and the descriptors, temporary file names and appended file it may
// close, remove or cut back; it never touches the line list.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <climits>
#include <csignal>

/// Descriptors the handler closes; -1 when no such stream is open.
extern volatile std::sig_atomic_t InputFd;
extern volatile std::sig_atomic_t OutputFd;

/// Names of temporary files beside the files they replace: the output's and
/// the deleted-lines file's, which may be open at the same time.
constexpr int TempNameSlots = 2;
/// A temporary file the handler removes while active is set; path is filled
/// and the file made, and active set, while the interrupts are held.
struct TempName {
  char path[PATH_MAX + 16];
  volatile std::sig_atomic_t active;
};
extern TempName TempNames[TempNameSlots];

/// A file being appended to, and the length it had before: the handler cuts
/// it back to that length when this run was the last to write it, so an
/// interrupt leaves it as it was. -1 when none is.
extern volatile std::sig_atomic_t AppendFd;
extern volatile off_t AppendStart;

/// Temporary files being made on some thread and not yet unlinked: the
/// handler waits for them, so that none is left with its name in the folder.
extern std::atomic<int> TempFilesInMaking;
/// The descriptor the break message goes to: that of the console.
extern volatile std::sig_atomic_t ConsoleFd;

/// Holds the interrupt and the other ending signals back while it lives: one
/// that arrives meanwhile is taken when it ends. For steps the handler must
/// see whole, such as a temporary file that exists but is not yet known to it.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_;
};

/// Installs OnBreak for SIGINT and the other signals that end a run
/// (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ), each unless the
/// run was started with it ignored. The handler's state starts afresh: no
/// input or output file open.
void InstallBreakHandler();

/// Cuts an appended file back, closes the open streams and removes the
/// temporary files beside their targets. After SIGINT it prints the break
/// message and ends with status 2; after any other signal the process ends
/// as that signal ends it.
extern "C" void OnBreak(int signal);

/// Ends the process quietly as killed by SIGPIPE, as a closed pipe ends it
/// where the signal is not ignored; the handler's cleaning comes first.
[[noreturn]] void EndAtClosedPipe();
