#include <cstdio>

#include "app/driver.h"
#include "core/standard_streams.h"

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  // Answers are read from standard input byte by byte: what follows the last
  // answer stays unread for a run that reads standard input as data.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  return RunLirk(argc, argv);
}
