// Owns the fixed sequence of a run; the stages themselves live in their own
// units, and the driver only calls them in order.
#pragma once

/// The whole run; returns the exit status.
int RunLirk(int argc, char** argv);
