// Owns the memory budget of a run: the bytes a run may hold in memory, read
// from --memory or LIRK_MEMORY, or else a share of the memory free at start.
#pragma once

#include <cstdint>

/// Share of the physical memory a run may take when no size is given: half,
/// so the machine keeps room for everything else it runs.
constexpr unsigned DefaultMemoryPercent = 50;

/// Share of the memory the kernel reports as available at start that a run
/// may take when no size is given: on a machine other programs share, a
/// quarter of what they left free stays theirs.
constexpr unsigned AvailableMemoryPercent = 75;

/// Where the budget is read from when no option gives it.
constexpr char MemoryVariable[] = "LIRK_MEMORY";

/// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t PhysicalMemory();

/// The memory the kernel reports as available now (MemAvailable), in bytes;
/// 0 when it cannot be told.
std::uint64_t AvailableMemory();

/// The memory the kernel reports as available in the text of /proc/meminfo;
/// 0 when the text holds no such line.
std::uint64_t ParseAvailableMemory(const char* meminfo);

/// Reads a size: decimal digits with an optional K, M or G behind them
/// (powers of 1024, either case), or digits and "%" of physical. False for
/// any other text, for 0 and for a size beyond 2^62 bytes.
bool ParseMemorySize(const char* text, std::uint64_t physical, std::uint64_t* size);

/// The budget of a run: the option's text (none: nullptr) wins over the
/// environment's (none: nullptr); without either, AvailableMemoryPercent of
/// available but never more than DefaultMemoryPercent of physical (either
/// of them 0: not known), or no limit when neither is known. False, with
/// nothing set, when the text that decides is not a size.
bool ResolveMemoryBudget(const char* option, const char* environment, std::uint64_t physical, std::uint64_t available,
                         std::uint64_t* budget);
