// A pseudo-terminal in raw mode: what a program writes to its terminal end
// arrives at the reading end byte for byte, and isatty holds for that end as
// for a real terminal.
#pragma once

#include <string>

namespace lirktest {

class PseudoTerminal {
 public:
  /// Opens both ends; Opened tells whether the system had one to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Opened() const { return reader_ >= 0 && terminal_ >= 0; }
  /// The end a program writes to as its standard output.
  int terminal() const { return terminal_; }
  /// The end the bytes are read from.
  int reader() const { return reader_; }
  /// Closes the terminal end here, so the reader sees the end once every
  /// process that holds it has closed it too.
  void CloseTerminal();
  /// Reads what has arrived, waiting up to timeoutMs for more each time.
  std::string ReadArrived(int timeoutMs = 200);

 private:
  int reader_ = -1;
  int terminal_ = -1;
};

}  // namespace lirktest
