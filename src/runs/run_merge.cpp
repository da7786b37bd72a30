#include "runs/run_merge.h"

namespace {

// A tournament of the runs' first lines: every inner node keeps the loser of
// the match played there, node 0 the overall winner. Taking the winner's
// next line replays only the matches on its path to the root: one
// comparison a level, log2(k) a line.
class LoserTree {
 public:
  LoserTree(const std::vector<RunReader*>& runs, LineCompare compare)
      : runs_(runs), compare_(compare), heads_(runs.size()), losers_(runs.size() > 0 ? runs.size() : 1) {
    const std::size_t k = runs.size();
    for (std::size_t i = 0; i < k; ++i) heads_[i] = runs[i]->Next();
    if (k == 0) return;
    // Leaves sit at k to 2k - 1, inner nodes at 1 to k - 1.
    std::vector<std::size_t> winners(2 * k);
    for (std::size_t i = 0; i < k; ++i) winners[k + i] = i;
    for (std::size_t n = k - 1; n >= 1; --n) {
      const std::size_t a = winners[2 * n];
      const std::size_t b = winners[2 * n + 1];
      const bool aWins = Before(a, b);
      winners[n] = aWins ? a : b;
      losers_[n] = aWins ? b : a;
    }
    losers_[0] = winners[1];
  }

  // The line that comes next, or none when every run has ended.
  const LineNode* Winner() const { return runs_.empty() ? nullptr : heads_[losers_[0]]; }

  // Moves the winning run on to its next line and finds the new winner.
  void Advance() {
    const std::size_t k = runs_.size();
    std::size_t winner = losers_[0];
    heads_[winner] = runs_[winner]->Next();
    for (std::size_t n = (winner + k) / 2; n >= 1; n /= 2) {
      if (Before(losers_[n], winner)) std::swap(losers_[n], winner);
    }
    losers_[0] = winner;
  }

 private:
  // Run a's line comes before run b's: an ended run comes last, equal
  // lines go to the earlier run.
  bool Before(std::size_t a, std::size_t b) const {
    if (heads_[a] == nullptr) return false;
    if (heads_[b] == nullptr) return true;
    const int order = compare_(heads_[a], heads_[b]);
    return order < 0 || (order == 0 && a < b);
  }

  const std::vector<RunReader*>& runs_;
  LineCompare compare_;
  std::vector<const LineNode*> heads_;
  std::vector<std::size_t> losers_;
};

}  // namespace

bool MergeRuns(const std::vector<RunReader*>& runs, LineCompare compare, LineSink& sink) {
  LoserTree tree(runs, compare);
  for (const LineNode* line = tree.Winner(); line != nullptr; line = tree.Winner()) {
    sink.Take(line);
    tree.Advance();
  }
  for (const RunReader* run : runs) {
    if (run->Failed()) return false;
  }
  return true;
}
