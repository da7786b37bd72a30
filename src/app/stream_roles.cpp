/*
 * Sets where console text and answers go, first from a guess based on the typed arguments, then
 * again from the names the run really uses. The settling calls replace the guess, so each must
 * come once its names are known.
 */
#include "app/stream_roles.h"

#include "cli/argument_preview.h"
#include "cli/console_input.h"
#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "core/terminate.h"

namespace {

constexpr char MsgInputTwice[] = "\nDie Standardeingabe (-) kann nur einmal gelesen werden.\n";
constexpr char MsgOutputTwice[] = "\nNur eine Ausgabe kann die Standardausgabe sein.\n";

[[noreturn]] void EndWith(const char* message) {
  Print(message);
  Print(MsgEndProgram);
  Terminate(ExitError);
}

}  // namespace

void ForeseeStreamRoles(const TypedArguments& arguments) {
  const StreamPreview preview = PreviewStreams(arguments);
  SendConsoleToErrors(preview.outputIsStandard);
  // Only a foreseen standard input is acted on here; SettleInputRoles later passes on either
  // result.
  if (preview.inputIsStandard) TakeAnswersFromTerminal(true);
}

void SettleInputRoles(const RunData& run) {
  int standard = 0;
  for (const InputFile* file = run.inputFiles; file != nullptr; file = file->next)
    standard += IsStandardStreamName(file->path) ? 1 : 0;
  if (standard > 1) EndWith(MsgInputTwice);
  TakeAnswersFromTerminal(standard == 1);
}

void SettleOutputRoles(const RunSettings& settings, const OutputNames& names) {
  int standard = NamesStandardOutput(names.output) ? 1 : 0;
  if (settings.Has(SaveDeleted) && NamesStandardOutput(names.deletedLines)) ++standard;
  if (settings.Has(WriteWithoutPattern | WriteWithPattern) && NamesStandardOutput(names.sideFile)) ++standard;
  // The console is switched before the count is refused, so that with two outputs on "-" the
  // message does not land among the data.
  SendConsoleToErrors(standard > 0);
  if (standard > 1) EndWith(MsgOutputTwice);
}
