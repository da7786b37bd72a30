#include "runs/repeat_gathering.h"

#include <functional>

#include "core/line_store.h"
#include "sort/line_key.h"
#include "sort/repeated_texts.h"
#include "sort/sort_compare.h"

// Ties of the merge keep their input order, so a run of equal keys comes
// as the sort in memory leaves it before it gathers: the groups of lines
// that repeat each other then follow each other in the order each first
// came, every group with all its lines in their order. Lines of the same
// bytes that follow each other in a group are one text and its count. A run
// whose texts outgrow the memory is sorted through files by text, texts that
// repeat each other together and in their places, where the counts of
// neighbouring equal texts add up; then by the place its group first came
// at and its own: two sorts of its texts, each in rounds of files, never
// more in memory than the given bytes.

namespace {

constexpr std::uint32_t NoGroup = UINT32_MAX;
constexpr std::size_t FirstSlots = 16;

}  // namespace

RepeatGathering::RepeatGathering(LineSink& next, std::size_t memory, std::size_t fanIn, std::size_t buffer, Tie tie,
                                 bool ranked)
    : next_(next), memory_(memory), fanIn_(fanIn), buffer_(buffer), tie_(tie), ranked_(ranked) {}

void RepeatGathering::Take(const LineNode* line) {
  const unsigned rank = ranked_ ? RankOf(line) : 0;
  if (inRun_ && tie_(runFirst_.Line(), firstRank_, line, rank)) {
    // The first line joins the table only when the run has a second.
    if (placed_ == 1) Add({runFirst_.Line()->text, TextLength(runFirst_.Line())}, 0);
    Add({line->text, TextLength(line)}, placed_++);
    return;
  }
  if (inRun_) HandOn();
  runFirst_.Hold(line, rank);
  firstRank_ = rank;
  inRun_ = true;
  placed_ = 1;
}

void RepeatGathering::Grow() {
  const std::size_t size = slots_.empty() ? FirstSlots : 2 * slots_.size();
  slots_.assign(size, NoGroup);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    std::size_t at = RepeatTextHash(TextOf(groups_[g])) & (size - 1);
    while (slots_[at] != NoGroup) at = (at + 1) & (size - 1);
    slots_[at] = static_cast<std::uint32_t>(g);
  }
}

void RepeatGathering::Add(std::string_view text, std::uint64_t place) {
  if (2 * (groups_.size() + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = RepeatTextHash(text) & mask;
  while (slots_[at] != NoGroup && !TextsRepeat(TextOf(groups_[slots_[at]]), text)) at = (at + 1) & mask;
  const auto segment = static_cast<std::uint32_t>(segments_.size());
  if (slots_[at] == NoGroup) {
    slots_[at] = static_cast<std::uint32_t>(groups_.size());
    groups_.push_back(Group{segment, segment});
  } else {
    Group& group = groups_[slots_[at]];
    Segment& tail = segments_[group.tail];
    if (TextOf(tail) == text) {
      ++tail.count;
      return;
    }
    tail.next = segment;
    group.tail = segment;
  }
  segments_.push_back(Segment{bytes_.size(), text.size(), place, 1, NoSegment});
  bytes_.append(text);
  if (Held() > memory_) Spill();
}

void RepeatGathering::Check(const TallySorter& sorter) {
  if (sorter.Error() != 0 && failure_.error == 0) failure_ = RunFailure{!sorter.CreateFailed(), sorter.Error()};
}

void RepeatGathering::Spill() {
  if (byText_ == nullptr) byText_ = std::make_unique<TallySorter>(TallyOrder::ByText, memory_, fanIn_, buffer_);
  for (const Segment& segment : segments_) {
    if (!byText_->Add(Tally{TextOf(segment), segment.first, segment.count})) break;
  }
  Check(*byText_);
  Clear();
}

void RepeatGathering::Clear() {
  segments_.clear();
  groups_.clear();
  bytes_.clear();
  slots_.clear();
}

void RepeatGathering::Emit(std::string_view text, std::uint64_t count) {
  // A line of the store: its NUL and the slack behind it, its key its text;
  // every line of a run of ties has the rank of its first.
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
    next_.Take(runFirst_.Line());
    return;
  }
  if (byText_ == nullptr) {
    // Numbered as they first came, the groups stand in that order.
    for (const Group& group : groups_) {
      for (std::uint32_t s = group.head; s != NoSegment; s = segments_[s].next) {
        Emit(TextOf(segments_[s]), segments_[s].count);
      }
    }
  } else {
    Spill();
    TallySorter byFirst(TallyOrder::ByFirst, memory_, fanIn_, buffer_);
    if (failure_.error == 0) {
      // A group's texts come together, its first place first: each text
      // goes on with the group's place and keeps its own within it.
      std::string groupText;
      std::uint64_t groupFirst = 0;
      bool inGroup = false;
      byText_->Finish([&](const Tally& tally) {
        if (!inGroup || !TextsRepeat(groupText, tally.text)) {
          groupText.assign(tally.text);
          groupFirst = tally.first;
          inGroup = true;
        }
        byFirst.Add(Tally{tally.text, groupFirst, tally.count, tally.first});
      });
      Check(*byText_);
      Check(byFirst);
    }
    // After a failure nothing more is handed on: the run ends with it.
    if (failure_.error == 0) {
      byFirst.Finish([this](const Tally& tally) { Emit(tally.text, tally.count); });
      Check(byFirst);
    }
    byText_.reset();
  }
  Clear();
  placed_ = 0;
}

bool RepeatGathering::Finish(RunFailure* failure) {
  if (inRun_) HandOn();
  if (failure_.error == 0) return true;
  *failure = failure_;
  return false;
}
