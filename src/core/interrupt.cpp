#include "core/interrupt.h"

#include <signal.h>
#include <unistd.h>

volatile std::sig_atomic_t InputFd = -1;
volatile std::sig_atomic_t OutputFd = -1;
char TempOutputPath[4096];
volatile std::sig_atomic_t TempOutputActive = 0;
volatile std::sig_atomic_t ConsoleFd = STDOUT_FILENO;

namespace {
constexpr char MsgUserBreak[] = "\n*** user break lirk\n";
}

// Runs at any point of the normal flow: only write(2), close(2), unlink(2)
// and _exit(2), never stdio, the allocator or the line list.
extern "C" void OnBreak(int) {
  ssize_t ignored = write(ConsoleFd, MsgUserBreak, sizeof MsgUserBreak - 1);
  (void)ignored;
  int input = InputFd;
  if (input >= 0) {
    InputFd = -1;
    close(input);
  }
  int output = OutputFd;
  if (output >= 0) {
    OutputFd = -1;
    close(output);
  }
  if (TempOutputActive) unlink(TempOutputPath);
  _exit(2);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &before_);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void EndAtClosedPipe() {
  {
    const InterruptsHeld held;
    if (TempOutputActive) unlink(TempOutputPath);
    TempOutputActive = 0;
  }
  // The default action ends the process, also where the parent had the
  // signal ignored.
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);
}
