#include "runs/repeat_gathering.h"

#include <functional>

#include "core/line_store.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"

// Ties of the merge keep their input order, so a group of equal keys comes
// as the sort in memory leaves it before it gathers: the texts of the group
// then follow each other in the order each first came, every text with all
// its lines. Since the lines of one text are the same bytes, a text and its
// count stand for them. A group whose texts outgrow the memory is sorted by
// text through files, where the counts of a text add up and its earliest
// place stays, and then by that place: two sorts of its distinct texts,
// each in rounds of files, never more in memory than the given bytes.

namespace {

constexpr std::uint32_t NoGroup = UINT32_MAX;
constexpr std::size_t FirstSlots = 16;

}  // namespace

RepeatGathering::RepeatGathering(LineSink& next, std::size_t memory, std::size_t fanIn, std::size_t buffer, Tie tie,
                                 bool ranked)
    : next_(next), memory_(memory), fanIn_(fanIn), buffer_(buffer), tie_(tie), ranked_(ranked) {}

void RepeatGathering::Take(const LineNode* line) {
  const unsigned rank = ranked_ ? RankOf(line) : 0;
  if (inRun_ && tie_(groupFirst_.Line(), firstRank_, line, rank)) {
    // The first line joins the table only when the group has a second.
    if (placed_ == 1) Add({groupFirst_.Line()->text, TextLength(groupFirst_.Line())}, 0);
    Add({line->text, TextLength(line)}, placed_++);
    return;
  }
  if (inRun_) HandOn();
  groupFirst_.Hold(line, rank);
  firstRank_ = rank;
  inRun_ = true;
  placed_ = 1;
}

void RepeatGathering::Grow() {
  const std::size_t size = slots_.empty() ? FirstSlots : 2 * slots_.size();
  slots_.assign(size, NoGroup);
  const std::hash<std::string_view> hash;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    std::size_t at = hash(TextOf(groups_[g])) & (size - 1);
    while (slots_[at] != NoGroup) at = (at + 1) & (size - 1);
    slots_[at] = static_cast<std::uint32_t>(g);
  }
}

void RepeatGathering::Add(std::string_view text, std::uint64_t place) {
  if (2 * (groups_.size() + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = std::hash<std::string_view>()(text) & mask;
  while (slots_[at] != NoGroup && TextOf(groups_[slots_[at]]) != text) at = (at + 1) & mask;
  if (slots_[at] != NoGroup) {
    ++groups_[slots_[at]].count;
    return;
  }
  slots_[at] = static_cast<std::uint32_t>(groups_.size());
  groups_.push_back(Group{bytes_.size(), text.size(), place, 1});
  bytes_.append(text);
  if (Held() > memory_) Spill();
}

void RepeatGathering::Check(const TallySorter& sorter) {
  if (sorter.Error() != 0 && failure_.error == 0) failure_ = RunFailure{!sorter.CreateFailed(), sorter.Error()};
}

void RepeatGathering::Spill() {
  if (byText_ == nullptr) byText_ = std::make_unique<TallySorter>(TallyOrder::ByText, memory_, fanIn_, buffer_);
  for (const Group& group : groups_) {
    if (!byText_->Add(Tally{TextOf(group), group.first, group.count})) break;
  }
  Check(*byText_);
  groups_.clear();
  bytes_.clear();
  slots_.clear();
}

void RepeatGathering::Emit(std::string_view text, std::uint64_t count) {
  // A line of the store: its NUL and the slack behind it, its key its text;
  // every line of a group of ties has the rank of its first.
  emitted_.assign(text);
  emitted_.append(TextSlack + 1, '\0');
  RunLine line{};
  line.node.text = emitted_.data();
  line.node.key = emitted_.data();
  line.rank = firstRank_;
  for (std::uint64_t i = 0; i < count; ++i) next_.Take(&line.node);
}

void RepeatGathering::HandOn() {
  inRun_ = false;
  if (placed_ == 1 && byText_ == nullptr) {
    next_.Take(groupFirst_.Line());
    return;
  }
  if (byText_ == nullptr) {
    // Numbered as they first came, the groups stand in that order.
    for (const Group& group : groups_) Emit(TextOf(group), group.count);
  } else {
    Spill();
    TallySorter byFirst(TallyOrder::ByFirst, memory_, fanIn_, buffer_);
    if (failure_.error == 0) {
      byText_->Finish([&byFirst](const Tally& tally) { byFirst.Add(tally); });
      Check(*byText_);
      Check(byFirst);
    }
    // After a failure nothing more is handed on: the program ends with it.
    if (failure_.error == 0) {
      byFirst.Finish([this](const Tally& tally) { Emit(tally.text, tally.count); });
      Check(byFirst);
    }
    byText_.reset();
  }
  groups_.clear();
  bytes_.clear();
  slots_.clear();
  placed_ = 0;
}

bool RepeatGathering::Finish(RunFailure* failure) {
  if (inRun_) HandOn();
  if (failure_.error == 0) return true;
  *failure = failure_;
  return false;
}
