// Owns the console interrupt and the other signals that end a run: the
// handler and the descriptors and temporary file name it may close or
// remove; it never touches the line list.
#pragma once

#include <climits>
#include <csignal>

/// Descriptors the handler closes; -1 when no such stream is open.
extern volatile std::sig_atomic_t InputFd;
extern volatile std::sig_atomic_t OutputFd;
/// Temporary output file the handler removes; empty when there is none.
extern char TempOutputPath[PATH_MAX + 16];
extern volatile std::sig_atomic_t TempOutputActive;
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

/// Installs OnBreak for SIGINT, and for the other signals that end a run
/// (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ) unless the run was
/// started with them ignored.
void InstallBreakHandler();

/// Closes the open streams and removes the temporary output file. After
/// SIGINT it prints the break message and ends with status 2; after any
/// other signal the process ends as that signal ends it.
extern "C" void OnBreak(int signal);

/// Ends the process quietly as killed by SIGPIPE, as a closed pipe ends it
/// where the signal is not ignored; a temporary output file is removed first.
[[noreturn]] void EndAtClosedPipe();
