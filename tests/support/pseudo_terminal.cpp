/*
 * Opens both ends of a pseudo-terminal, holds their descriptors until CloseTerminal or the
 * destructor closes them, and gathers what arrives at the reading end.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace lirktest {

PseudoTerminal::PseudoTerminal() {
  reader_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (reader_ < 0) return;
  fcntl(reader_, F_SETFD, FD_CLOEXEC);
  const char* name = grantpt(reader_) == 0 && unlockpt(reader_) == 0 ? ptsname(reader_) : nullptr;
  if (name != nullptr) terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  // Raw: no line end becomes CR LF, no byte is taken as a control key.
  if (terminal_ >= 0 && tcgetattr(terminal_, &mode) == 0) {
    cfmakeraw(&mode);
    if (tcsetattr(terminal_, TCSANOW, &mode) == 0) return;
  }
  // Reached when a step after posix_openpt fails. Both members end up at -1, so Opened is false
  // and the destructor closes nothing twice.
  CloseTerminal();
  close(reader_);
  reader_ = -1;
}

PseudoTerminal::~PseudoTerminal() {
  CloseTerminal();
  if (reader_ >= 0) close(reader_);
}

void PseudoTerminal::CloseTerminal() {
  if (terminal_ >= 0) close(terminal_);
  terminal_ = -1;
}

std::string PseudoTerminal::ReadArrived(int timeoutMs) {
  std::string arrived;
  char buffer[4096];
  pollfd fd{reader_, POLLIN, 0};
  while (reader_ >= 0 && poll(&fd, 1, timeoutMs) > 0) {
    const ssize_t n = read(reader_, buffer, sizeof buffer);
    // On Linux read fails with EIO once nobody holds the terminal end, so a negative count ends
    // the loop just as zero does.
    if (n <= 0) break;
    arrived.append(buffer, static_cast<std::size_t>(n));
  }
  return arrived;
}

}  // namespace lirktest
