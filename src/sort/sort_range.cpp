#include "sort/sort_range.h"

#include <algorithm>
#include <cstdio>

#include "core/console.h"
#include "core/line_store.h"
#include "core/loaded_order.h"
#include "core/settings.h"
#include "sort/array_distribution.h"
#include "sort/block_sort.h"
#include "sort/bucket_sort.h"
#include "sort/line_key.h"
#include "sort/numeric_sort.h"
#include "sort/repeated_texts.h"
#include "sort/sort_compare.h"
#include "sort/sort_progress.h"

namespace {

constexpr char MsgFirstPass[] = "Moment, ich sortiere...\n";
constexpr char MsgSecondPass[] = "Pass 2...\n";

}  // namespace

// Lines whose keys are equal under the final order agree in every byte the
// distribution looks at, unless letters are folded (its run rule joins bytes
// that only agree in bit 0x20), the compared part of the key is shorter than
// the positions it distributes by, or numeric order groups lines by their
// neighbours. Only then can the distribution decide between equal lines, so
// only then does it have to run before the final pass. A record has no bytes
// behind its end: a key limited to the record's length or more leaves the
// distribution no position of its own. Field keys that are equal keep their
// input order, folded or not.
bool DistributionDecides(const RunSettings& settings) {
  if (settings.Has(NumericSort | NumericDeleteOther)) return true;
  if (FieldKeys(settings)) return false;
  if (settings.Has(IgnoreCase)) return true;
  if (settings.Has(WholeLineKey)) return false;
  std::size_t positions = LevelCount;
  if (settings.Has(FixedRecords)) positions = std::min(positions, static_cast<std::size_t>(settings.recordLength));
  return LimitedLength(settings) < positions;
}

namespace {

// Repeated lines are deleted where they are neighbours; where they are
// deleted on the whole text, the first pass leaves identical lines side by
// side within each run of equal keys.
bool GathersRepeats(const RunSettings& settings, SortPass pass) {
  return pass == SortPass::First && settings.Has(DeleteDuplicates) && !settings.Has(KeyDuplicates);
}

}  // namespace

void AnnounceSortPass(const RunSettings& settings, SortPass pass) {
  if (settings.Has(Verbose) && pass != SortPass::Part) Print(pass == SortPass::Second ? MsgSecondPass : MsgFirstPass);
}

namespace {

// The loader's record of the range, when the range is the list as loaded:
// only the pattern deletion takes lines out before the first pass.
const LoadedOrder* LoadedRange(const RunSettings& settings, const RunData& run, const ListRange& range, SortPass pass) {
  if (pass != SortPass::First || settings.Has(DeleteWithoutPattern | DeleteWithPattern)) return nullptr;
  return LoadedOrderOf(run.loaded, *range.list, FirstOf(range), range.end);
}

// The record goes with the sort, which relinks the list.
struct OrderForgetter {
  explicit OrderForgetter(LoadedOrder& record) : record_(record) {}
  OrderForgetter(const OrderForgetter&) = delete;
  OrderForgetter& operator=(const OrderForgetter&) = delete;
  ~OrderForgetter() { ForgetLoadedOrder(record_); }

 private:
  LoadedOrder& record_;
};

}  // namespace

SortOrder SortRange(const RunSettings& settings, const SortTuning& tuning, RunData& run, const ListRange& range,
                    SortPass pass, std::int32_t step) {
  const OrderForgetter forgetter(run.loaded);
  const LoadedOrder* loaded = LoadedRange(settings, run, range, pass);
  const bool gather = GathersRepeats(settings, pass);
  AnnounceSortPass(settings, pass);
  StartProgress(settings, run.counters, pass == SortPass::Part ? 0 : step);
  SortOrder order;
  const bool numeric = settings.Has(NumericSort | NumericDeleteOther);
  run.lines.numericBefore = nullptr;
  run.lines.numericEnd = nullptr;
  Distribution found{0, Bucket{0, nullptr, nullptr}, 0};
  std::size_t rangeLines = UncountedBlock;
  if (DistributionDecides(settings)) {
    // In text order the range is distributed over arrays and sorted from
    // them; numeric order, which needs no memory of its own there, and a
    // range without memory for the arrays are distributed on the list.
    DistributedRange distributed;
    if (!numeric && DistributeRangeInArrays(settings, tuning, range, &distributed)) {
      order.arrays = BlockOrder(distributed.nodes, distributed.count);
      order.blocks[0] =
          SortTextArray(settings, tuning, run, range.before, range.end, distributed.nodes, distributed.count);
      if (gather) GatherRepeatedTexts(settings, run, range.before, range.end, LineOrder, order.blocks[0]);
      return order;
    }
    found = BucketSort(settings, range);
    run.counters.deletedCount += found.deleted;
    rangeLines = static_cast<std::size_t>(found.count);
  }
  Bucket& block = found.numericBlock;
  if (!numeric || block.first == nullptr) {
    if (!settings.Has(NumericDeleteOther)) {
      // Without a distribution the block is the range: the loader's record
      // of it, if any, gives its count and order.
      order.blocks[0] = SortTextBlock(settings, tuning, run, range.before, range.end, rangeLines,
                                      rangeLines == UncountedBlock ? loaded : nullptr);
      if (gather) GatherRepeatedTexts(settings, run, range.before, range.end, LineOrder, order.blocks[0]);
    }
    return order;
  }
  order.blocks[0] = NumericPass(settings, tuning, run.store, range, block);
  if (settings.Has(NumericDeleteOther)) {
    if (gather) GatherRepeatedTexts(settings, run, range.before, block.last->next, NumericOrder, order.blocks[0]);
    return order;
  }
  const auto blockLines = static_cast<std::size_t>(block.count);
  order.blocks[1] = SortTextBlock(settings, tuning, run, block.last, range.end, rangeLines - blockLines);
  // The text lines first: the block's last line is their bound.
  if (gather) GatherRepeatedTexts(settings, run, block.last, range.end, LineOrder, order.blocks[1]);
  // The text pass may place a text line directly behind the block, in front
  // of the line that followed it after the distribution: the anchor names
  // the line that follows the block now, so the writer splits where the
  // numbers end.
  run.lines.numericEnd = block.last->next;
  if (gather) GatherRepeatedTexts(settings, run, range.before, run.lines.numericEnd, NumericOrder, order.blocks[0]);
  return order;
}

SortOrder SortBuckets(const RunSettings& settings, const SortTuning& tuning, RunData& run, const ListRange& range,
                      const std::vector<BucketSpan>& buckets, std::size_t lines) {
  const OrderForgetter forgetter(run.loaded);
  StartProgress(settings, run.counters, 0);
  SortOrder order;
  run.lines.numericBefore = nullptr;
  run.lines.numericEnd = nullptr;
  const auto split = [](const BucketSpan& span) {
    return span.position > 0 && span.position < LevelCount && span.lines >= static_cast<std::size_t>(SplitThreshold);
  };
  if (std::any_of(buckets.begin(), buckets.end(), split)) {
    // In numeric order each line is a run of its own there: the list
    // distribution knows that rule.
    DistributedRange distributed;
    if (!settings.Has(NumericSort | NumericDeleteOther) && lines >= 2 &&
        DistributeRangeInArrays(settings, tuning, range, &distributed, &buckets)) {
      order.arrays = BlockOrder(distributed.nodes, distributed.count);
      order.blocks[0] =
          SortTextArray(settings, tuning, run, range.before, range.end, distributed.nodes, distributed.count);
      return order;
    }
    // On the list, bucket by bucket: each is relinked in its own place.
    LineNode* before = range.before;
    LineNode* first = FirstOf(range);
    for (const BucketSpan& span : buckets) {
      LineNode* end = first;
      for (std::size_t i = 0; i < span.lines && end != range.end; ++i) end = end->next;
      if (split(span)) BucketSortFrom(settings, ListRange{before, end, range.list}, span.position);
      before = end != nullptr ? end->prev : range.list->last;
      first = end;
    }
  }
  order.blocks[0] = SortTextBlock(settings, tuning, run, range.before, range.end, lines);
  return order;
}
