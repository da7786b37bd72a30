// Counts the temporary files the test process holds open, as the system
// shows its descriptors: a file made without a name, or one whose name was removed.
#pragma once

#include <cstddef>

namespace lirktest {

/// The descriptors of the process that name a removed temporary file of
/// lirk: one made without a name ("#" and its number) or one made as
/// lirk-XXXXXX and removed at once, both shown as " (deleted)".
std::size_t OpenTempFiles();

}  // namespace lirktest
