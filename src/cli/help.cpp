#include "cli/help.h"

#include <cstdio>

#include "core/terminate.h"

void PrintBanner() { std::fputs("\nLirk v2005\n\n", stdout); }

void PrintHelp(int mode) {
  if (mode != 1) PrintBanner();
  Terminate(mode);
}

void ReportUsageError(UsageErrorKind) { PrintHelp(1); }
