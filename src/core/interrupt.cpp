#include "core/interrupt.h"

#include <signal.h>
#include <unistd.h>

volatile std::sig_atomic_t InputFd = -1;
volatile std::sig_atomic_t OutputFd = -1;
char TempOutputPath[4096];
volatile std::sig_atomic_t TempOutputActive = 0;

namespace {
constexpr char MsgUserBreak[] = "\n*** user break lirk\n";
}  // namespace

// Runs at any point of the normal flow: only write(2), close(2), unlink(2)
// and _exit(2), never stdio, the allocator or the line list.
extern "C" void OnBreak(int) {
  ssize_t ignored = write(STDOUT_FILENO, MsgUserBreak, sizeof MsgUserBreak - 1);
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

namespace {

// The signals that end the program: the interrupt, and the requests to end
// from the system or a closed terminal.
void EndSignals(sigset_t* signals) {
  sigemptyset(signals);
  sigaddset(signals, SIGINT);
  sigaddset(signals, SIGTERM);
  sigaddset(signals, SIGHUP);
}

// SIGTERM and SIGHUP end the program as they always do, after the temporary
// output file is removed: only unlink(2) and the signal calls.
void OnEndSignal(int signal) {
  if (TempOutputActive) unlink(TempOutputPath);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  raise(signal);
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  sigset_t signals;
  EndSignals(&signals);
  sigprocmask(SIG_BLOCK, &signals, &before_);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  // While one end signal is handled, the others wait.
  EndSignals(&end.sa_mask);
  end.sa_flags = 0;
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGHUP, &end, nullptr);
}
