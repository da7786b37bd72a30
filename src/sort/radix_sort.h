// Owns the radix sort of a block's array of lines in place: by the byte at
// each depth, with pivot splits for groups that split badly, insertion and
// comparisons for small or stubborn groups, and block order for equal keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

/// Sorts the n slots of a (line addresses or node numbers) from key
/// position depth on, stably by the rules of the pass under way; every line
/// agrees in the positions before depth. bytes is scratch of n bytes.
template <typename Slot>
void RadixSort(Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth);

extern template void RadixSort<LineNode*>(LineNode** a, unsigned char* bytes, std::size_t n, std::size_t depth);
extern template void RadixSort<std::uint32_t>(std::uint32_t* a, unsigned char* bytes, std::size_t n, std::size_t depth);
