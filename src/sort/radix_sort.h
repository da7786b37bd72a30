// Owns the radix sort of a block's array of lines in place: by the byte at
// each depth, with pivot splits for groups that split badly, insertion and
// comparisons for small or stubborn groups, and block order for equal keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

struct BlockPass;

/// A group of lines left to sort: its start in the array, its size, and the
/// key position from which its lines may differ.
struct Part {
  std::size_t start;
  std::size_t size;
  std::size_t depth;
};

/// The buckets in use after a count, in byte order, and where each ends.
struct Buckets {
  unsigned used[256];
  unsigned usedCount;
  std::size_t tail[256];
};

/// Moves every slot of a into the bucket of its byte in bytes (count[b]
/// slots have byte b), in place; the bytes travel with their slots, so the
/// permutation touches no node.
template <typename Slot>
void Permute(Slot* a, unsigned char* bytes, const std::size_t count[256], Buckets* buckets);

/// Sorts the n slots of a (line addresses or node numbers) from key
/// position depth on, stably by the rules of the pass under way; every line
/// agrees in the positions before depth. bytes is scratch of n bytes.
template <typename Slot>
void RadixSort(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth);

/// One step of RadixSort: skips the positions the whole group shares and
/// splits it by its first byte that differs. Buckets that are done (one
/// line, or equal keys) are placed; the others, which RadixSort of their
/// part finishes in any order, go into parts. Returns their number. The
/// bytes of a large group are counted on up to threads threads.
template <typename Slot>
std::size_t SplitGroup(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                       Part parts[256], unsigned threads = 1);

extern template void Permute<LineNode*>(LineNode** a, unsigned char* bytes, const std::size_t count[256],
                                        Buckets* buckets);
extern template void Permute<std::uint32_t>(std::uint32_t* a, unsigned char* bytes, const std::size_t count[256],
                                            Buckets* buckets);
extern template void RadixSort<LineNode*>(BlockPass& pass, LineNode** a, unsigned char* bytes, std::size_t n,
                                          std::size_t depth);
extern template void RadixSort<std::uint32_t>(BlockPass& pass, std::uint32_t* a, unsigned char* bytes, std::size_t n,
                                              std::size_t depth);
extern template std::size_t SplitGroup<LineNode*>(BlockPass& pass, LineNode** a, unsigned char* bytes, std::size_t n,
                                                  std::size_t depth, Part parts[256], unsigned threads);
extern template std::size_t SplitGroup<std::uint32_t>(BlockPass& pass, std::uint32_t* a, unsigned char* bytes,
                                                      std::size_t n, std::size_t depth, Part parts[256],
                                                      unsigned threads);
