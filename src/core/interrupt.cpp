#include "core/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

volatile std::sig_atomic_t InputFd = -1;
volatile std::sig_atomic_t OutputFd = -1;
TempName TempNames[TempNameSlots];
volatile std::sig_atomic_t AppendFd = -1;
volatile off_t AppendStart = 0;
std::atomic<int> TempFilesInMaking{0};
volatile std::sig_atomic_t ConsoleFd = STDOUT_FILENO;

namespace {
constexpr char MsgUserBreak[] = "\n*** user break lirk\n";

// The user's interrupt and the signals that end a run from outside: sent to
// end it (SIGTERM, SIGQUIT), a lost terminal or console pipe (SIGHUP,
// SIGPIPE), a limit reached (SIGXCPU, SIGXFSZ). Each leaves no temporary
// file and no part of a file behind.
constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ};

void AddHandledSignals(sigset_t* set) {
  for (const int signal : HandledSignals) sigaddset(set, signal);
}

// Ends the process by signal with its default action; async-signal-safe.
[[noreturn]] void RaiseWithDefaultAction(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// What any end by a signal leaves undone: an appended file back at its old
// length, the temporary files gone. Async-signal-safe.
void CleanUpForSignal() {
  // A file made on another thread is unlinked there within moments.
  while (TempFilesInMaking.load() > 0) {
  }
  const int appended = AppendFd;
  if (appended >= 0) {
    // Only while nobody wrote behind this run's last byte: what others
    // appended since stays.
    struct stat status {};
    const off_t end = lseek(appended, 0, SEEK_CUR);
    if (fstat(appended, &status) == 0 && end >= 0 && status.st_size == end) {
      int ignored = ftruncate(appended, AppendStart);
      (void)ignored;
    }
  }
  for (TempName& name : TempNames) {
    if (name.active) unlink(name.path);
  }
}

}  // namespace

// Runs at any point of the normal flow, on any thread: only async-signal-safe
// calls (write, close, unlink, lseek, fstat, ftruncate, sigaction,
// sigprocmask, raise, _exit), never stdio, the allocator or the line list.
extern "C" void OnBreak(int signal) {
  if (signal == SIGINT) {
    ssize_t ignored = write(ConsoleFd, MsgUserBreak, sizeof MsgUserBreak - 1);
    (void)ignored;
  }
  CleanUpForSignal();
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
  if (signal == SIGINT) _exit(2);
  // The signal again, with its own action: the run ends as it would have
  // ended without the handler (killed by it, a core where it leaves one).
  RaiseWithDefaultAction(signal);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  AddHandledSignals(&held);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void InstallBreakHandler() {
  // A run starts with no input or output open for the handler to close.
  InputFd = -1;
  OutputFd = -1;
  struct sigaction action {};
  action.sa_handler = OnBreak;
  // One handler at a time: a second signal waits until the first has ended the run.
  sigemptyset(&action.sa_mask);
  AddHandledSignals(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : HandledSignals) {
    // A signal ignored from the start (nohup, a shell's background job,
    // trap '' INT) stays ignored: whoever started the run wants it so.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void EndAtClosedPipe() {
  {
    const InterruptsHeld held;
    CleanUpForSignal();
  }
  // The default action ends the process, also where the parent had the
  // signal ignored.
  RaiseWithDefaultAction(SIGPIPE);
}
