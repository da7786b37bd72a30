#include "sort/collation.h"

CollationEntry CollationTable[256];

bool CollationTableInUse() { return false; }

void LoadCollationTable(const char*) {}

char* RewriteForSort(const char*, std::size_t, std::int32_t) { return nullptr; }
