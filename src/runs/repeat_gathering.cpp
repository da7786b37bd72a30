#include "runs/repeat_gathering.h"

#include <functional>

#include "core/line_store.h"
#include "sort/line_key.h"
#include "sort/repeated_texts.h"
#include "sort/sort_compare.h"

// Ties of the merge keep their input order, so a group of equal keys comes
// as the sort in memory leaves it before it gathers: the sets of lines that
// repeat each other then follow each other in the order the first of each
// came, every set with all its lines in their order. Lines of the same
// bytes that follow each other in a set are one text and its count. A
// group whose texts outgrow the memory is sorted through files by text,
// texts that repeat each other together and in their places, where the
// counts of neighbouring equal texts add up; then by the place its set
// first came at and its own: two sorts of its texts, each in rounds of
// files, never more in memory than the given bytes.

namespace {

constexpr std::uint32_t NoRepeats = UINT32_MAX;
constexpr std::size_t FirstSlots = 16;

}  // namespace

RepeatGathering::RepeatGathering(const RunSettings& settings, const RunFigures& figures, LineSink& next,
                                 std::size_t memory, std::size_t fanIn, std::size_t buffer, Tie tie, bool ranked)
    : next_(next),
      memory_(memory),
      fanIn_(fanIn),
      buffer_(buffer),
      settings_(settings),
      figures_(figures),
      tie_(tie),
      ranked_(ranked) {}

void RepeatGathering::Take(const LineNode* line) {
  const unsigned rank = ranked_ ? RankOf(line) : 0;
  if (inRun_ && tie_(settings_, figures_, groupFirst_.Line(), firstRank_, line, rank)) {
    // The first line joins the table only when the group has a second.
    if (placed_ == 1) Add({groupFirst_.Line()->text, TextLength(settings_, groupFirst_.Line())}, 0);
    Add({line->text, TextLength(settings_, line)}, placed_++);
    return;
  }
  if (inRun_) HandOn();
  groupFirst_.Hold(settings_, line, rank);
  firstRank_ = rank;
  inRun_ = true;
  placed_ = 1;
}

void RepeatGathering::Grow() {
  const std::size_t size = slots_.empty() ? FirstSlots : 2 * slots_.size();
  slots_.assign(size, NoRepeats);
  for (std::size_t g = 0; g < repeats_.size(); ++g) {
    std::size_t at = RepeatTextHash(settings_, TextOf(repeats_[g])) & (size - 1);
    while (slots_[at] != NoRepeats) at = (at + 1) & (size - 1);
    slots_[at] = static_cast<std::uint32_t>(g);
  }
}

void RepeatGathering::Add(std::string_view text, std::uint64_t place) {
  if (2 * (repeats_.size() + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = RepeatTextHash(settings_, text) & mask;
  while (slots_[at] != NoRepeats && !TextsRepeat(settings_, TextOf(repeats_[slots_[at]]), text)) at = (at + 1) & mask;
  const auto segment = static_cast<std::uint32_t>(segments_.size());
  if (slots_[at] == NoRepeats) {
    slots_[at] = static_cast<std::uint32_t>(repeats_.size());
    repeats_.push_back(Repeats{segment, segment});
  } else {
    Repeats& set = repeats_[slots_[at]];
    Segment& tail = segments_[set.tail];
    if (TextOf(tail) == text) {
      ++tail.count;
      return;
    }
    tail.next = segment;
    set.tail = segment;
  }
  segments_.push_back(Segment{bytes_.size(), text.size(), place, 1, NoSegment});
  bytes_.append(text);
  if (Held() > memory_) Spill();
}

void RepeatGathering::Check(const TallySorter& sorter) {
  if (sorter.Error() != 0 && failure_.error == 0) failure_ = RunFailure{!sorter.CreateFailed(), sorter.Error()};
}

void RepeatGathering::Spill() {
  if (byText_ == nullptr)
    byText_ = std::make_unique<TallySorter>(settings_, TallyOrder::ByText, memory_, fanIn_, buffer_);
  for (const Segment& segment : segments_) {
    if (!byText_->Add(Tally{TextOf(segment), segment.first, segment.count})) break;
  }
  Check(*byText_);
  Clear();
}

void RepeatGathering::Clear() {
  segments_.clear();
  repeats_.clear();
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
    // Numbered as they first came, the sets stand in that order.
    for (const Repeats& set : repeats_) {
      for (std::uint32_t s = set.head; s != NoSegment; s = segments_[s].next) {
        Emit(TextOf(segments_[s]), segments_[s].count);
      }
    }
  } else {
    Spill();
    TallySorter byFirst(settings_, TallyOrder::ByFirst, memory_, fanIn_, buffer_);
    if (failure_.error == 0) {
      // A set's texts come together, its first place first: each text
      // goes on with the set's place and keeps its own within it.
      std::string setText;
      std::uint64_t setFirst = 0;
      bool inSet = false;
      byText_->Finish([&](const Tally& tally) {
        if (!inSet || !TextsRepeat(settings_, setText, tally.text)) {
          setText.assign(tally.text);
          setFirst = tally.first;
          inSet = true;
        }
        byFirst.Add(Tally{tally.text, setFirst, tally.count, tally.first});
      });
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
  Clear();
  placed_ = 0;
}

bool RepeatGathering::Finish(RunFailure* failure) {
  if (inRun_) HandOn();
  if (failure_.error == 0) return true;
  *failure = failure_;
  return false;
}
