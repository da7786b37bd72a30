#include "runs/numeric_runs.h"

#include <algorithm>
#include <functional>

#include "core/settings.h"
#include "runs/run_file.h"
#include "sort/block_sort.h"
#include "sort/bucket.h"
#include "sort/bucket_sort.h"
#include "sort/numeric_sort.h"
#include "sort/repeated_texts.h"
#include "sort/sort_compare.h"
#include "sort/sort_progress.h"

// In memory the distribution sends each stretch of lines (a line and the lines
// holding numbers directly behind it) to the class of its first line, and the
// lines of class 2 make the numeric block; the final passes are stable, so
// among lines the text pass finds equal the class decides first, then the
// input order. A part knows the class of the stretch its first line may join
// from the part before: the ranks of the whole input are those of one
// distribution, and a stable sort by class and then by the final order gives
// each part the order of the whole.

unsigned NumericParts::PartRank(const LineNode* line) const {
  if (uniformRank_ >= 0) return static_cast<unsigned>(uniformRank_);
  // The last block that starts at or before the line.
  auto after = std::upper_bound(blocks_.begin(), blocks_.end(), line, [](const LineNode* node, const auto& block) {
    return std::less<const LineNode*>()(node, block.first);
  });
  const auto& block = *(after - 1);
  return ranks_[static_cast<std::size_t>(block.second) << NodeBlockBits | static_cast<std::size_t>(line - block.first)];
}

SortOrder NumericParts::SortPart(const RunSettings& settings, const SortTuning& tuning, RunData& run,
                                 std::uint64_t storedBefore, bool textApart) {
  const NodeBlockTable& table = run.store.nodeBlocks;
  ranks_.assign(table.count << NodeBlockBits, 0);
  blocks_.clear();
  for (std::size_t i = 0; i < table.count; ++i) blocks_.emplace_back(table.blocks[i], static_cast<std::uint32_t>(i));
  std::sort(blocks_.begin(), blocks_.end(),
            [](const auto& x, const auto& y) { return std::less<const LineNode*>()(x.first, y.first); });
  Bucket classes[ClassCount] = {};
  std::uint64_t lines = 0;
  for (LineNode* line = run.lines.first; line != nullptr;) {
    LineNode* next = line->next;
    if (leadClass_ < 0 || !ReadKeyNumber(settings, line).holdsNumber) leadClass_ = NumericLeadClass(settings, line);
    ranks_[NodeNumber(run.store, line)] = static_cast<unsigned char>(leadClass_);
    AppendRun(classes[leadClass_], line, line, 1);
    line = next;
    ++lines;
  }
  Bucket block = classes[NumericClass];
  classes[NumericClass] = Bucket{0, nullptr, nullptr};
  Bucket others{0, nullptr, nullptr};
  ChainBuckets(classes, ClassCount, others);
  if (settings.Has(NumericDeleteOther) && others.first != nullptr) {
    // The lines leave the list; their memory goes with the part.
    run.counters.deletedCount += others.count;
    // A lone line of the input is never sorted, so never deleted: it is
    // kept aside in case no other line comes.
    if (storedBefore == 0 && lines == 1) {
      held_.Hold(settings, others.first);
      keptRank_ = ranks_[NodeNumber(run.store, others.first)];
      kept_ = true;
    }
    others = Bucket{0, nullptr, nullptr};
  }
  Bucket chain = block;
  if (others.first != nullptr) AppendRun(chain, others.first, others.last, others.count);
  LinkBetween(run.lines, nullptr, nullptr, chain.first, chain.last);
  StartProgress(settings, run.counters, 0);
  SortOrder order;
  if (block.count > 1)
    order.blocks[0] = SortNumericBlock(settings, tuning, run.store, run.lines, nullptr, others.first,
                                       static_cast<std::size_t>(block.count));
  textFirst_ = textApart ? others.first : nullptr;
  if (others.count > 1 && !textApart) {
    LineNode* blockLast = others.first->prev;
    order.blocks[1] = SortTextBlock(settings, tuning, run, blockLast, nullptr, static_cast<std::size_t>(others.count));
  }
  return order;
}

int NumericRunOrder(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  return NumericRankedOrder(settings, a, RankOf(a), b, RankOf(b));
}

int NumericRankedOrder(const RunSettings& settings, const LineNode* a, unsigned x, const LineNode* b, unsigned y) {
  const bool numberA = x == NumericClass;
  const bool numberB = y == NumericClass;
  if (numberA != numberB) return numberA ? -1 : 1;
  if (numberA) return NumericOrder(settings, a, b);
  const int order = LineOrder(settings, a, b);
  if (order != 0) return order;
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool NumericRunTie(const RunSettings& settings, const RunFigures& figures, const LineNode* a, unsigned x,
                   const LineNode* b, unsigned y) {
  const bool numberA = x == NumericClass;
  if (numberA != (y == NumericClass)) return false;
  if (numberA) return NumericOrder(settings, a, b) == 0;
  return !TextTiesAreRepeats(settings, figures) && LineOrder(settings, a, b) == 0;
}

bool NumericTextByBuckets(const RunSettings& settings) {
  if (!settings.Has(SortEnabled) || settings.Has(NumericDeleteOther) || settings.Has(WholeLineKey)) return false;
  std::size_t positions = LevelCount;
  if (settings.Has(FixedRecords)) positions = std::min(positions, static_cast<std::size_t>(settings.recordLength));
  return LimitedLength(settings) < positions;
}
