#include "core/terminate.h"

#include "core/console.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "output/output_stream.h"

void ReleaseAll() {
  AbandonOutputStream();
  FreeIgnoreList();
  // Nodes of the list and of the side list live in the store's blocks.
  ReleaseStore();
}

void Terminate(int status) {
  ReleaseAll();
  FlushConsole();
  throw ProgramExit{status};
}
