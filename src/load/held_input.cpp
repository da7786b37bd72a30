#include "load/held_input.h"

#include <unistd.h>

#include <vector>

namespace {

// The inputs held, in the order they were read; few, so looked through.
// Each belongs to an input file of the run, and every run ends by
// releasing them (ReleaseHeldInputs), whichever way it ends.
std::vector<HeldInput>& Held() {
  static std::vector<HeldInput> held;
  return held;
}

void Release(HeldInput& input) {
  DropContents(&input.contents);
  if (input.fd >= 0 && !input.standardInput) close(input.fd);
  input.fd = -1;
}

}  // namespace

void HoldInput(const HeldInput& input) { Held().push_back(input); }

HeldInput* HeldInputOf(const InputFile& file) {
  for (HeldInput& input : Held()) {
    if (input.file == &file) return &input;
  }
  return nullptr;
}

void ReleaseHeldInput(const InputFile& file) {
  std::vector<HeldInput>& held = Held();
  for (auto at = held.begin(); at != held.end(); ++at) {
    if (at->file == &file) {
      Release(*at);
      held.erase(at);
      return;
    }
  }
}

void ReleaseHeldInputs() {
  for (HeldInput& input : Held()) Release(input);
  Held().clear();
}
