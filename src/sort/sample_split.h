// Owns the split of one large group of a block sort among lines sampled
// from it, for the threads: the splitters, the parallel classing, the parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

struct BlockPass;
#include "sort/radix_sort.h"

/// A split among samples makes up to this many parts.
constexpr std::size_t SampleParts = 64;

/// Splits the n slots of a group (every line agrees in the positions before
/// depth) into up to SampleParts parts of about equal size that follow each
/// other in the order of the pass, classing the lines on up to threads
/// threads; bytes is scratch of n bytes. Lines alone in their part are
/// placed; the others go into parts, whose RadixSort from depth on finishes
/// the group in any order. Returns their number.
template <typename Slot>
std::size_t SplitAmongSamples(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                              unsigned threads, Part parts[SampleParts]);

extern template std::size_t SplitAmongSamples<LineNode*>(BlockPass& pass, LineNode** a, unsigned char* bytes,
                                                         std::size_t n, std::size_t depth, unsigned threads,
                                                         Part parts[SampleParts]);
extern template std::size_t SplitAmongSamples<std::uint32_t>(BlockPass& pass, std::uint32_t* a, unsigned char* bytes,
                                                             std::size_t n, std::size_t depth, unsigned threads,
                                                             Part parts[SampleParts]);
