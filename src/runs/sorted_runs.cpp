#include "runs/sorted_runs.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <string>

#include "core/line_store.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "edit/deletion.h"
#include "edit/processing.h"
#include "runs/run_merge.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"

namespace {

constexpr std::size_t LargestBuffer = std::size_t{1} << 20;
// A part holds at least this much, so a tiny budget still makes progress.
constexpr std::size_t MinimumPart = 1024;
// The two buffers of the parts take at most this many eighths of the
// memory for the parts: the rest is for the nodes of a part's lines, so a
// file whose first bytes promise long lines keeps room for short ones.
constexpr std::uint64_t PartBufferEighths = 6;
// The nodes of a part may take this many quarters of what the estimate
// left them before the part is cut short: lines a little shorter than the
// first bytes promised do not cut every part.
constexpr std::uint64_t LineRoomQuarters = 5;
// A part may always store this many lines: as many as a part of the
// smallest size holds.
constexpr std::size_t FewestPartLines = MinimumPart / 2;

// A run of this many lines or more is encoded on several threads, in
// pieces of about EncodeBytes (of EncodePieceLines lines at most), each
// asking for nodes NodeAhead and for texts TextAhead lines ahead.
constexpr std::size_t ParallelEncodeFrom = 100000;
constexpr std::size_t EncodeBytes = std::size_t{1} << 20;
constexpr std::size_t FewestPieceLines = 64;
constexpr std::size_t EncodePieceLines = 32768;
constexpr std::size_t NodeAhead = 32;
constexpr std::size_t TextAhead = 16;

// Key ranges for the threads of the final merge are cut only in a first
// part with at least this many lines a range.
constexpr std::size_t MinimumRangeLines = 4096;

// Splitters taken from an unsorted part stand among this many sampled
// lines a key range: enough that the ranges come out of about equal size.
constexpr std::size_t SampleLinesARange = 256;

// Lines from to to of the sorted part, of key range range.
struct Stretch {
  std::size_t range;
  std::size_t from;
  std::size_t to;
};

// A stretch encoded as a run stores it.
struct EncodedPiece {
  Stretch lines{};
  std::string bytes;
  std::uint64_t output = 0;  ///< bytes its lines take in the output
};

// Encodes the stretch of piece from sorted into piece; endLength is the
// line end each line takes in the output.
// numeric gives the rank of each line of a ranked run, or is none.
void EncodePiece(const RunSettings& settings, const SortedPlaces& sorted, std::size_t endLength,
                 const NumericParts* numeric, EncodedPiece* piece) {
  piece->bytes.clear();
  piece->output = 0;
  const std::size_t to = piece->lines.to;
  for (std::size_t at = piece->lines.from; at < to; ++at) {
    // The sorted lines lie anywhere in memory: nodes are asked for well
    // ahead, and texts once their nodes have come.
    if (at + NodeAhead < to) Prefetch(sorted.At(at + NodeAhead));
    if (at + TextAhead < to) Prefetch(sorted.At(at + TextAhead)->text);
    const LineNode* line = sorted.At(at);
    piece->output +=
        EncodeLine(settings, line, &piece->bytes, numeric != nullptr, numeric ? numeric->PartRank(line) : 0) +
        endLength;
  }
}

int KeepOrder(const RunSettings&, const LineNode*, const LineNode*) { return 0; }

}  // namespace

LineCompare SortedRuns::InputOrder() const { return LineCompare{KeepOrder, &settings_}; }

RunSizes SizesForBudget(std::uint64_t budget, double averageLine) {
  RunSizes sizes{};
  const auto clamp = [](std::uint64_t value, std::uint64_t low, std::uint64_t high) {
    return static_cast<std::size_t>(std::min(std::max(value, low), high));
  };
  // An eighth of the budget is for the buffers of the runs, the rest for
  // a part's bytes and its lines in the store, and for the bytes of the
  // next part, which are read while the last one is sorted and written.
  sizes.readBuffer = clamp(budget / (8 * MaxFanIn), MinimumBuffer, LargestBuffer);
  sizes.fanIn = clamp(budget / (8 * sizes.readBuffer), 2, MaxFanIn);
  sizes.writeBuffer = clamp(budget / 16, MinimumBuffer, LargestBuffer);
  const double perByte = 2.0 + static_cast<double>(StoreCostPerLine) / std::max(averageLine, 1.0);
  const std::uint64_t forPartsBytes = budget - budget / 8;
  const auto forParts = static_cast<double>(forPartsBytes);
  const auto estimated = static_cast<std::uint64_t>(forParts / perByte);
  sizes.partBytes = clamp(std::min(estimated, forPartsBytes / 16 * PartBufferEighths), MinimumPart, UINT64_MAX >> 2);
  const std::uint64_t lineRoom = forPartsBytes - std::min<std::uint64_t>(forPartsBytes, 2 * sizes.partBytes);
  sizes.partLines = clamp(lineRoom / 4 * LineRoomQuarters / StoreCostPerLine, FewestPartLines, UINT64_MAX >> 2);
  sizes.maxPartBytes = std::max(sizes.partBytes, clamp(budget / 2, MinimumPart, UINT64_MAX >> 2));
  return sizes;
}

void SortedRuns::ChooseSplitters(const SortedPlaces& sorted) {
  splittersChosen_ = true;
  const std::size_t n = sorted.Count();
  const std::size_t ranges = settings_.workers;
  if (ranges < 2 || n < ranges * MinimumRangeLines) return;
  splitters_.resize(ranges - 1);
  for (std::size_t j = 1; j < ranges; ++j) {
    const LineNode* line = sorted.At(n * j / ranges);
    splitters_[j - 1].Hold(settings_, line, ranked_ ? numeric_.PartRank(line) : 0);
  }
}

void SortedRuns::SampleSplitters() {
  if (splittersChosen_) return;
  splittersChosen_ = true;
  std::size_t n = 0;
  for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next) ++n;
  const std::size_t ranges = settings_.workers;
  if (ranges < 2 || n < ranges * MinimumRangeLines) return;
  // Lines at even places of the list, sorted, stand for the part.
  const std::size_t step = std::max<std::size_t>(n / (ranges * SampleLinesARange), 1);
  std::vector<const LineNode*> sample;
  std::size_t at = 0;
  for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next, ++at) {
    if (at % step == 0) sample.push_back(line);
  }
  std::stable_sort(sample.begin(), sample.end(),
                   [this](const LineNode* a, const LineNode* b) { return LineOrder(settings_, a, b) < 0; });
  splitters_.resize(ranges - 1);
  for (std::size_t j = 1; j < ranges; ++j) splitters_[j - 1].Hold(settings_, sample[sample.size() * j / ranges]);
}

bool SortedRuns::BeforeSplitter(const LineNode* line, std::size_t j) const {
  if (!ranked_) return LineOrder(settings_, line, splitters_[j].Line()) < 0;
  const LineNode* splitter = splitters_[j].Line();
  return NumericRankedOrder(settings_, line, numeric_.PartRank(line), splitter, RankOf(splitter)) < 0;
}

bool SortedRuns::CreateRun(Run* run, RunFailure* failure) {
  if (run->file.Create(TempFolder(settings_))) return true;
  *failure = RunFailure{false, errno};
  return false;
}

bool SortedRuns::WriteRun(Run* run, const SortOrder& order, RunFailure* failure) {
  if (!CreateRun(run, failure)) return false;
  RunWriter writer(settings_, run->file.Fd(), sizes_.writeBuffer, ranked_);
  // In numeric order the text lines' order follows the numeric block's.
  const BlockOrder noOrder;
  const SortedPlaces sorted{order.blocks[0], ranked_ ? order.blocks[1] : noOrder};
  const std::size_t n = sorted.Count();
  const bool inArray = n > 0 && sorted.At(0) == run_.lines.first && sorted.At(n - 1) == run_.lines.last;
  if (inArray && !splittersChosen_) ChooseSplitters(sorted);
  rangeOutput_.resize(Ranges());
  if (inArray && n >= ParallelEncodeFrom && settings_.workers > 1) {
    EncodeInParallel(run, sorted, writer);
  } else {
    // The sorted lines are fetched ahead along the order the sort left.
    LookAhead ahead(order, Direction::Forward);
    const std::size_t endLength = OutputLineEndLength(settings_);
    run->bounds.push_back(0);
    for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next) {
      ahead.At(line);
      while (run->bounds.size() < Ranges() && !BeforeSplitter(line, run->bounds.size() - 1))
        run->bounds.push_back(writer.Size());
      rangeOutput_[run->bounds.size() - 1] += TextLength(settings_, line) + endLength;
      if (ranked_) {
        writer.TakeRanked(line, numeric_.PartRank(line));
      } else {
        writer.Take(line);
      }
    }
    while (run->bounds.size() < Ranges()) run->bounds.push_back(writer.Size());
  }
  if (!writer.Finish()) {
    *failure = RunFailure{true, writer.Error()};
    return false;
  }
  run->bounds.push_back(writer.Size());
  linesWritten_ += writer.Lines();
  // Every run is cut at the splitters of the first.
  splittersChosen_ = true;
  return true;
}

void SortedRuns::EncodeInParallel(Run* run, const SortedPlaces& sorted, RunWriter& writer) {
  // The stretches of the key ranges: each range starts where the first
  // line not before its splitter lies.
  const std::size_t n = sorted.Count();
  const std::size_t average = std::max<std::size_t>(sizes_.partBytes / n, 1);
  const std::size_t pieceLines = std::clamp(EncodeBytes / average, FewestPieceLines, EncodePieceLines);
  std::vector<Stretch> stretches;
  std::size_t rangeStart = 0;
  for (std::size_t j = 0; j < Ranges(); ++j) {
    std::size_t rangeEnd = n;
    if (j < splitters_.size()) {
      std::size_t low = rangeStart;
      std::size_t high = n;
      while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (BeforeSplitter(sorted.At(mid), j)) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      rangeEnd = low;
    }
    for (std::size_t from = rangeStart; from < rangeEnd; from += pieceLines)
      stretches.push_back(Stretch{j, from, std::min(rangeEnd, from + pieceLines)});
    rangeStart = rangeEnd;
  }
  // Round by round, the threads encode a piece each into one set while one
  // of them writes the pieces of the round before from the other set.
  const std::size_t threads = settings_.workers;
  const std::size_t endLength = OutputLineEndLength(settings_);
  std::vector<EncodedPiece> sets[2] = {std::vector<EncodedPiece>(threads), std::vector<EncodedPiece>(threads)};
  std::size_t counts[2] = {0, 0};
  const auto write = [&](std::size_t set) {
    for (std::size_t i = 0; i < counts[set]; ++i) {
      const EncodedPiece& piece = sets[set][i];
      while (run->bounds.size() <= piece.lines.range) run->bounds.push_back(writer.Size());
      rangeOutput_[piece.lines.range] += piece.output;
      writer.TakeEncoded(piece.bytes, piece.lines.to - piece.lines.from);
    }
    counts[set] = 0;
  };
  std::size_t set = 0;
  for (std::size_t first = 0; first < stretches.size(); first += threads, set ^= 1) {
    const std::size_t count = std::min(threads, stretches.size() - first);
    for (std::size_t i = 0; i < count; ++i) sets[set][i].lines = stretches[first + i];
    counts[set] = count;
    // Task 0 writes the round before, the others encode this round.
    const std::size_t before = set ^ 1;
    const std::size_t writing = counts[before] > 0 ? 1 : 0;
    RunInParallel(
        threads + writing, count + writing,
        [&](std::size_t task) {
          if (task < writing) {
            write(before);
          } else {
            EncodePiece(settings_, sorted, endLength, ranked_ ? &numeric_ : nullptr, &sets[set][task - writing]);
          }
        },
        settings_.piecesToWorkers);
  }
  write(set ^ 1);
  while (run->bounds.size() < Ranges()) run->bounds.push_back(writer.Size());
}

bool SortedRuns::AddPart(const RemovalTarget& removal, bool sort, RunFailure* failure, bool positionKeys,
                         bool lineSteps) {
  if (run_.lines.first == nullptr) return true;
  const std::uint64_t storedBefore = storedLines_;
  for (const LineNode* line = run_.lines.first; line != nullptr && storedLines_ < 2; line = line->next) ++storedLines_;
  if (lineSteps && positionKeys && settings_.HasKeyOrFilter(PatternKeyFirst))
    PositionKeys(settings_, run_.lines, AfterPattern);
  if (lineSteps && positionKeys && settings_.Has(IgnoreStringsFirst))
    PositionKeys(settings_, run_.lines, SkipIgnoreStrings);
  // The steps before the sort take each line alone: they run on the part.
  for (const ProcessingStep step : ProcessingOrder) {
    if (step == ProcessingStep::FirstSort || !lineSteps) break;
    if (StepAsked(settings_, step)) RunLineStep(settings_, removal, step, SortOrder{});
  }
  if (run_.lines.first == nullptr) return true;
  linesSorted_ = true;
  if (sort && stage_ && !ranked_) {
    SampleSplitters();
    return stage_(failure);
  }
  SortOrder order;
  if (sort) {
    // The part is sorted as the whole input is after loading, quietly and
    // without moving the progress counter of the whole.
    const std::int64_t progress = run_.counters.fileLineCount;
    if (ranked_ && stage_) {
      order = numeric_.SortPart(settings_, tuning_, run_, storedBefore, true);
      run_.counters.fileLineCount = progress;
      return WriteBlockStageText(order, failure);
    }
    if (ranked_) {
      order = numeric_.SortPart(settings_, tuning_, run_, storedBefore);
    } else {
      order = SortRange(settings_, tuning_, run_, ProcessingRange(run_.lines), SortPass::Part, 0);
    }
    run_.counters.fileLineCount = progress;
    if (run_.lines.first == nullptr) return true;
  }
  return WriteSortedPart(order, sort, failure);
}

bool SortedRuns::WriteBlockStageText(const SortOrder& order, RunFailure* failure) {
  // The numeric block alone makes the part's run; the text lines behind it
  // go to their buckets.
  LineNode* text = numeric_.TextFirst();
  LineNode* textLast = run_.lines.last;
  if (text != nullptr) {
    LinkBetween(run_.lines, nullptr, nullptr, text == run_.lines.first ? nullptr : run_.lines.first, text->prev);
    text->prev = nullptr;
  }
  if (!WriteSortedPart(order, true, failure)) return false;
  if (text == nullptr) return true;
  LinkBetween(run_.lines, nullptr, nullptr, text, textLast);
  return stage_(failure);
}

bool SortedRuns::WriteSortedPart(const SortOrder& order, bool sort, RunFailure* failure) {
  if (run_.lines.first == nullptr) return true;
  Run run;
  if (!WriteRun(&run, order, failure)) return false;
  runs_.push_back(std::move(run));
  ++partRuns_;
  // Like a counter of base fanIn: fanIn runs of one level at the end make
  // one of the next level, so every line is merged about log(runs) times.
  for (;;) {
    const std::size_t count = runs_.size();
    if (count < sizes_.fanIn) break;
    const unsigned level = runs_.back().level;
    const std::size_t from = count - sizes_.fanIn;
    bool same = true;
    for (std::size_t i = from; i < count; ++i) same = same && runs_[i].level == level;
    if (!same) break;
    if (!MergeTail(from, sort ? MergeOrder() : InputOrder(), failure)) return false;
    runs_.back().level = level + 1;
  }
  return true;
}

bool SortedRuns::FinishParts(RunFailure* failure) {
  const LineNode* kept = numeric_.Kept();
  if (kept == nullptr || storedLines_ != 1) return true;
  --run_.counters.deletedCount;
  Run run;
  if (!CreateRun(&run, failure)) return false;
  RunWriter writer(settings_, run.file.Fd(), sizes_.writeBuffer, ranked_);
  writer.TakeRanked(kept, numeric_.KeptRank());
  rangeOutput_.resize(Ranges());
  rangeOutput_[0] += OutputLength(settings_, kept);
  // A line alone in the input: the runs have no splitters.
  run.bounds = {0};
  if (!writer.Finish()) {
    *failure = RunFailure{true, writer.Error()};
    return false;
  }
  run.bounds.push_back(writer.Size());
  linesWritten_ += writer.Lines();
  runs_.push_back(std::move(run));
  ++partRuns_;
  return true;
}
