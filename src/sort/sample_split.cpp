#include "sort/sample_split.h"

#include <algorithm>

#include "core/parallel.h"
#include "sort/key_cache.h"

// A group whose lines share long stretches of their keys (lines that are
// prefixes of each other, say) splits off few lines at each position, so
// the radix sort would finish it on one thread. Lines spread evenly over the
// group are sorted instead, and every line of the group is placed between
// two of them, the splitters, by a binary search: the parts between
// neighbouring splitters follow each other in the pass's order, lines of
// equal keys ordered by their block position, and can be sorted on
// separate threads. A line's part is kept in its byte of scratch, so the
// split needs no memory a line beyond what the radix sort has.

namespace {

// Samples taken for each part: more make the parts more even.
constexpr std::size_t SamplesAPart = 8;
constexpr std::size_t SampleCount = SampleParts * SamplesAPart;
// The lines of the group are classed in pieces of this many.
constexpr std::size_t ClassPiece = 4096;

// The search for a line's part narrows the parts from low to high down by
// the splitter middle between them; a line there lies between splitters
// low - 1 and high, so it agrees with the middle one in every position in
// which those two agree. Fills agreed[middle], those positions, for every
// step of the search (each middle is the step of one interval).
void AgreedSteps(const PassRules& rules, const LineNode* const* splitters, std::size_t low, std::size_t high,
                 std::size_t depth, std::size_t* agreed) {
  if (low >= high) return;
  const std::size_t middle = (low + high) / 2;
  const bool bounded = low > 0 && high < SampleParts - 1;
  agreed[middle] = bounded ? CommonLength(rules, splitters[low - 1], splitters[high], depth, NoLimit) : 0;
  AgreedSteps(rules, splitters, low, middle, depth, agreed);
  AgreedSteps(rules, splitters, middle + 1, high, depth, agreed);
}

}  // namespace

template <typename Slot>
std::size_t SplitAmongSamples(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                              unsigned threads, Part parts[SampleParts]) {
  // Evenly spaced samples in the pass's order; every SamplesAPart-th is a splitter.
  Slot samples[SampleCount];
  for (std::size_t k = 0; k < SampleCount; ++k) samples[k] = a[k * n / SampleCount];
  auto precedes = [&pass, depth](Slot x, Slot y) {
    return Precedes(pass.rules, N(pass.nodeBlocks, x), N(pass.nodeBlocks, y), depth);
  };
  std::sort(samples, samples + SampleCount, precedes);
  const LineNode* splitters[SampleParts - 1];
  for (std::size_t k = 0; k + 1 < SampleParts; ++k)
    splitters[k] = N(pass.nodeBlocks, samples[(k + 1) * SamplesAPart - 1]);
  std::size_t agreed[SampleParts - 1];
  AgreedSteps(pass.rules, splitters, 0, SampleParts - 1, depth, agreed);
  // A line's part is the number of splitters that precede it: part k holds
  // the lines after splitter k - 1 up to splitter k itself.
  RunInParallel(
      threads, (n + ClassPiece - 1) / ClassPiece,
      [&](std::size_t piece) {
        const std::size_t to = std::min(n, (piece + 1) * ClassPiece);
        for (std::size_t i = piece * ClassPiece; i < to; ++i) {
          if (i + NodeAhead < to) Prefetch(N(pass.nodeBlocks, a[i + NodeAhead]));
          if (i + KeyAhead < to) Prefetch(N(pass.nodeBlocks, a[i + KeyAhead])->key);
          const LineNode* line = N(pass.nodeBlocks, a[i]);
          std::size_t low = 0;
          std::size_t high = SampleParts - 1;
          while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (Precedes(pass.rules, splitters[middle], line, depth + agreed[middle])) {
              low = middle + 1;
            } else {
              high = middle;
            }
          }
          bytes[i] = static_cast<unsigned char>(low);
        }
      },
      pass.piecesToWorkers);
  std::size_t count[256] = {};
  for (std::size_t i = 0; i < n; ++i) ++count[bytes[i]];
  Buckets buckets;
  Permute(a, bytes, count, &buckets);
  // The lines of a part between two splitters agree in every position in
  // which the splitters agree: the part is sorted on from behind them.
  std::size_t found = 0;
  for (unsigned k = 0; k < buckets.usedCount; ++k) {
    const unsigned b = buckets.used[k];
    if (count[b] == 1) {
      Placed(pass, 1);
      continue;
    }
    std::size_t agreed = 0;
    if (b > 0 && b + 1 < SampleParts) agreed = CommonLength(pass.rules, splitters[b - 1], splitters[b], depth, NoLimit);
    parts[found++] = Part{buckets.tail[b] - count[b], count[b], depth + agreed};
  }
  return found;
}

template std::size_t SplitAmongSamples<LineNode*>(BlockPass& pass, LineNode** a, unsigned char* bytes, std::size_t n,
                                                  std::size_t depth, unsigned threads, Part parts[SampleParts]);
template std::size_t SplitAmongSamples<std::uint32_t>(BlockPass& pass, std::uint32_t* a, unsigned char* bytes,
                                                      std::size_t n, std::size_t depth, unsigned threads,
                                                      Part parts[SampleParts]);
