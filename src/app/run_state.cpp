#include "app/run_state.h"

#include "cli/console_input.h"
#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "output/output_stream.h"

void ReleaseAll(RunState& state) {
  state.held.ReleaseAll();
  AbandonOutputStream(state.stream);
  // Answers come from standard input again; a terminal opened for them closes.
  TakeAnswersFromTerminal(false);
  FreeIgnoreList(state.settings);
  // Nodes of the list and of the side list live in the store's blocks.
  ReleaseStore(state.run);
}
