// Owns the radix sort of a block's array of lines in place: by the byte at
// each depth, with pivot splits for groups that split badly, insertion and
// comparisons for small or stubborn groups, and block order for equal keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

/// A group of lines left to sort: its start in the array, its size, and the
/// key position from which its lines may differ.
struct Part {
  std::size_t start;
  std::size_t size;
  std::size_t depth;
};

/// Sorts the n slots of a (line addresses or node numbers) from key
/// position depth on, stably by the rules of the pass under way; every line
/// agrees in the positions before depth. bytes is scratch of n bytes.
template <typename Slot>
void RadixSort(Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth);

/// One step of RadixSort: skips the positions the whole group shares and
/// splits it by its first byte that differs. Buckets that are done (one
/// line, or equal keys) are placed; the others, which RadixSort of their
/// part finishes in any order, go into parts. Returns their number.
template <typename Slot>
std::size_t SplitGroup(Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth, Part parts[256]);

extern template void RadixSort<LineNode*>(LineNode** a, unsigned char* bytes, std::size_t n, std::size_t depth);
extern template void RadixSort<std::uint32_t>(std::uint32_t* a, unsigned char* bytes, std::size_t n, std::size_t depth);
extern template std::size_t SplitGroup<LineNode*>(LineNode** a, unsigned char* bytes, std::size_t n, std::size_t depth,
                                                  Part parts[256]);
extern template std::size_t SplitGroup<std::uint32_t>(std::uint32_t* a, unsigned char* bytes, std::size_t n,
                                                      std::size_t depth, Part parts[256]);
