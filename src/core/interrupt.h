// Owns the console interrupt: the handler and the descriptors and temporary
// file name it may close or remove; it never touches the line list.
#pragma once

#include <csignal>

/// Descriptors the handler closes; -1 when no such stream is open.
extern volatile std::sig_atomic_t InputFd;
extern volatile std::sig_atomic_t OutputFd;
/// Temporary output file the handler removes; empty when there is none.
extern char TempOutputPath[4096];
extern volatile std::sig_atomic_t TempOutputActive;
/// The descriptor the break message goes to: that of the console.
extern volatile std::sig_atomic_t ConsoleFd;

/// Holds the interrupt back while it lives: one that arrives meanwhile is
/// taken when it ends. For steps the handler must see whole, such as a
/// temporary file that exists but is not yet known to it.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_;
};

/// Installs OnBreak for SIGINT.
void InstallBreakHandler();

/// Prints the break message, closes the open streams, ends with status 2.
extern "C" void OnBreak(int signal);

/// Ends the process quietly as killed by SIGPIPE, as a closed pipe ends it
/// where the signal is not ignored; a temporary output file is removed first.
[[noreturn]] void EndAtClosedPipe();
