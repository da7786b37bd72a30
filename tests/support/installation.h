// Installs the build under test as a user would, with cmake --install, into
// a prefix of a test's own.
#pragma once

#include <string>

namespace lirktest {

/// Installs the build into prefix; false, with the reason in why, when the
/// installation fails.
bool InstallInto(const std::string& prefix, std::string& why);

}  // namespace lirktest
