// Owns numeric order in runs on disk: which lines join the numeric block,
// carried from part to part in input order, the sort of a part into the order
// of the whole input, and the order by which ranked runs are merged.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/line_store.h"
#include "core/settings.h"
#include "runs/stream_passes.h"
#include "sort/sort_order.h"
#include "sort/sort_tuning.h"

/// The rank of a line in numeric order is its class of level 0: NumericClass
/// for the numeric block, else the class its stretch of the distribution goes to.
/// Equal text lines come out by class, then in input order.
class NumericParts {
 public:
  /// Ranks the lines of run's list, which follow the lines of the parts before,
  /// and sorts them as the whole input is sorted: the numeric block by number,
  /// then the other lines by the order of the text pass and by rank, or, with
  /// -B, the other lines deleted. storedBefore: lines stored before this
  /// part's, up to 2; the whole input is sorted only from two lines on.
  /// Returns the order of the numeric block and of the text lines.
  /// With textApart set the other lines are left behind the block in the
  /// order of their ranks, unsorted, from TextFirst on.
  SortOrder SortPart(const RunSettings& settings, const SortTuning& tuning, RunData& run, std::uint64_t storedBefore,
                     bool textApart = false);
  /// The first of the other lines SortPart left apart; none when there are none.
  LineNode* TextFirst() const { return textFirst_; }
  /// The rank of a line of the part sorted last, or the rank every line is
  /// given; safe on several threads.
  unsigned PartRank(const LineNode* line) const;
  /// Gives every line rank from now on (a bucket of the text lines); a
  /// negative rank: each line its own again.
  void RankAllAs(int rank) { uniformRank_ = rank; }
  /// A line that -B deleted while it was the only line stored, which stays
  /// when the input stores no other line; none otherwise.
  const LineNode* Kept() const { return kept_ ? held_.Line() : nullptr; }
  unsigned KeptRank() const { return keptRank_; }

 private:
  int leadClass_ = -1;  ///< class of the stretch the next line may join; -1 before the first line
  /// Rank of each node of the part, by node number.
  std::vector<unsigned char> ranks_;
  /// The part's node blocks by address, with their numbers.
  std::vector<std::pair<const LineNode*, std::uint32_t>> blocks_;
  HeldLine held_;
  LineNode* textFirst_ = nullptr;
  int uniformRank_ = -1;
  bool kept_ = false;
  unsigned keptRank_ = 0;
};

/// The order of ranked runs: the numeric block by NumericOrder, then the
/// other lines by LineOrder and rank. a and b are lines of ranked runs.
int NumericRunOrder(const RunSettings& settings, const LineNode* a, const LineNode* b);
/// The same for lines of any kind with their ranks x and y.
int NumericRankedOrder(const RunSettings& settings, const LineNode* a, unsigned x, const LineNode* b, unsigned y);

/// Whether lines a and b, of ranks x and y, lie in one group of ties whose
/// identical lines the sort in memory gathers for -E: of one number in the
/// numeric block, or of one key among the text lines where keys of other
/// texts can tie (figures: whether the keys have got sort copies).
bool NumericRunTie(const RunSettings& settings, const RunFigures& figures, const LineNode* a, unsigned x,
                   const LineNode* b, unsigned y);

/// Whether equal text lines of numeric order are ordered by the buckets of
/// the distribution: keys shorter than its positions, unless -B deletes
/// the text lines.
bool NumericTextByBuckets(const RunSettings& settings);
