/*
 * Looks held inputs up by their file's address and frees what each still owns.
 */
#include "load/held_input.h"

#include <unistd.h>

namespace {

void Release(HeldInput& input) {
  // Frees nothing once LoadHeld has taken the bytes and nulled the pointer.
  DropContents(&input.contents);
  if (input.fd >= 0 && !input.standardInput) close(input.fd);
  input.fd = -1;
}

}  // namespace

HeldInput* HeldInputs::Of(const InputFile& file) {
  for (HeldInput& input : held_) {
    if (input.file == &file) return &input;
  }
  return nullptr;
}

void HeldInputs::Release(const InputFile& file) {
  for (auto at = held_.begin(); at != held_.end(); ++at) {
    if (at->file == &file) {
      ::Release(*at);
      // Erasing shifts later inputs, so pointers from Of go stale.
      held_.erase(at);
      return;
    }
  }
}

void HeldInputs::ReleaseAll() {
  for (HeldInput& input : held_) ::Release(input);
  held_.clear();
}
