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

/// Installs OnBreak for SIGINT.
void InstallBreakHandler();

/// Prints the break message, closes the open streams, ends with status 2.
extern "C" void OnBreak(int signal);
