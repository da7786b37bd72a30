// Owns the memory budget of a run: the bytes a run may hold in memory, read
// from --memory or LIRK_MEMORY, or else a share of the physical memory.
#pragma once

#include <cstdint>

/// Share of the physical memory a run may take when no size is given: half,
/// so the machine keeps room for everything else it runs.
constexpr unsigned DefaultMemoryPercent = 50;

/// Where the budget is read from when no option gives it.
constexpr char MemoryVariable[] = "LIRK_MEMORY";

/// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t PhysicalMemory();

/// Reads a size: decimal digits with an optional K, M or G behind them
/// (powers of 1024, either case), or digits and "%" of physical. False for
/// any other text, for 0 and for a size beyond 2^62 bytes.
bool ParseMemorySize(const char* text, std::uint64_t physical, std::uint64_t* size);

/// The budget of a run: the option's text (none: nullptr) wins over the
/// environment's (none: nullptr); without either, DefaultMemoryPercent of
/// physical, or no limit when physical is 0. False, with nothing set, when
/// the text that decides is not a size.
bool ResolveMemoryBudget(const char* option, const char* environment, std::uint64_t physical, std::uint64_t* budget);
