/*
 * Ends the run by exception, so destructors run during unwinding.
 */
#include "core/terminate.h"

#include "core/console.h"

void Terminate(int status) {
  FlushConsole();
  throw ProgramExit{status};
}
