/*
 * Filters a sorted stream of lines one line behind its input and lays out lines for the output and
 * for the list of removed ones. A pass copies each line, judges it when the next arrives, and
 * hands it to the next sink or removes it; since that sink may be another pass, passes can be
 * chained. Finish releases the last held line into the next sink but does not finish that sink, so
 * chained passes must be finished from first to last.
 */
#include "runs/stream_passes.h"

#include <cstring>

#include "core/settings.h"
#include "sort/line_key.h"

void HeldLine::Hold(const RunSettings& settings, const LineNode* line, unsigned rank) {
  const std::size_t textLength = TextLength(settings, line);
  // A key at the very end of the text, an empty one, still counts as inside. A key elsewhere is
  // copied behind the text: "abc" with key "K" is stored as abc, zero, K, zero, with the key at
  // offset 4.
  const bool keyInText = line->key >= line->text && line->key <= line->text + textLength;
  const std::size_t keyLength = keyInText ? 0 : std::strlen(line->key);
  bytes_.assign(line->text, textLength);
  bytes_.push_back('\0');
  if (!keyInText) bytes_.append(line->key, keyLength + 1);
  // Texts of the store may be read in whole pieces behind their ends.
  bytes_.append(TextSlack, '\0');
  // The pointers are set after the last append, which may move the bytes.
  line_.node.text = bytes_.data();
  line_.node.key = keyInText ? line_.node.text + (line->key - line->text) : line_.node.text + textLength + 1;
  line_.rank = rank;
}

// Must succeed before anything is put, as the writer is made here; settings is kept by address and
// must outlive this object.
bool GatheredBytes::Start(const RunSettings& settings, std::size_t bufferSize) {
  settings_ = &settings;
  if (!file_.Create(TempFolder(settings))) return false;
  writer_ = std::make_unique<BlockWriter>(file_.Fd(), bufferSize);
  return true;
}

void GatheredBytes::PutRemoved(const LineNode* line) {
  Put(line->text, TextLength(*settings_, line));
  // Removed lines end in a plain newline, whatever line end the settings give the output.
  Put("\n", 1);
}

std::size_t OutputLineEndLength(const RunSettings& settings) {
  return settings.Has(FixedRecords) ? 0 : std::strlen(settings.lineEnd);
}

// Must agree with the bytes OutputTo::Take writes, or places planned from it would not fit.
std::size_t OutputLength(const RunSettings& settings, const LineNode* line) {
  return TextLength(settings, line) + OutputLineEndLength(settings);
}

OutputTo::OutputTo(const RunSettings& settings, BlockWriter& out)
    : settings_(settings), out_(out), endLength_(OutputLineEndLength(settings)) {}

void OutputTo::Take(const LineNode* line) {
  out_.Put(line->text, TextLength(settings_, line));
  if (endLength_ > 0) out_.Put(settings_.lineEnd, endLength_);
}

// Needs Start first, for the settings.
bool GatheredBytes::KeepLineLengths(std::size_t bufferSize) {
  if (!lengthsFile_.Create(TempFolder(*settings_))) return false;
  lengths_ = std::make_unique<BlockWriter>(lengthsFile_.Fd(), bufferSize);
  return true;
}

void GatheredBytes::PutOutput(const LineNode* line) {
  const RunSettings& settings = *settings_;
  const std::size_t length = TextLength(settings, line);
  Put(line->text, length);
  const std::size_t end = OutputLineEndLength(settings);
  Put(settings.lineEnd, end);
  if (lengths_) {
    // The length includes the line end: 5 bytes of text with a two-byte end are kept as 7.
    const auto kept = static_cast<std::uint32_t>(length + end);
    lengths_->Put(&kept, sizeof kept);
  }
}

// side is used by PatternMove alone, so other kinds may pass null.
StreamPass::StreamPass(const RunSettings& settings, RunCounters& counters, PassKind kind, LineSink& next,
                       GatheredBytes& removed, LineSink* side, bool ranked)
    : settings_(settings),
      counters_(counters),
      kind_(kind),
      next_(next),
      removed_(removed),
      side_(side),
      minimum_(settings.HasKeyOrFilter(MinLengthFilter) && settings.minLineLength > 0),
      maximum_(settings.HasKeyOrFilter(MaxLengthFilter) && settings.maxLineLength > 0),
      patternLength_(kind == PatternMove ? std::strlen(settings.sidePattern) : 0),
      ranked_(ranked) {
  // The length pass does anything only with a limit above 0.
  if (kind == LengthDeletion) active_ = minimum_ || maximum_;
}

bool StreamPass::Removes(const LineNode* line, const LineNode* successor) const {
  switch (kind_) {
    case DuplicateDeletion:
      // A line goes when it repeats the one after it, so the last of a group of repeats stays.
      return successor != nullptr && LinesRepeat(settings_, line, successor);
    case ContainedDeletion:
      return successor != nullptr && LineContained(settings_, line, successor);
    case LengthDeletion: {
      const std::size_t n = TextLength(settings_, line);
      // The minimum itself is deleted and the maximum kept: with limits 3 and 10, lengths 4 to 10
      // stay.
      const bool shortLine = minimum_ && n <= static_cast<std::size_t>(settings_.minLineLength);
      const bool longLine = maximum_ && n > static_cast<std::size_t>(settings_.maxLineLength);
      return shortLine || longLine;
    }
    case PatternMove: {
      const bool found = LineHasPattern(settings_, line, settings_.sidePattern, patternLength_);
      // With both settings on, every line is moved.
      return (found && settings_.Has(WriteWithPattern)) || (!found && settings_.Has(WriteWithoutPattern));
    }
    case PatternDeletion:
      break;
  }
  return false;
}

void StreamPass::Remove(const LineNode* line, const LineNode* successor) {
  if (settings_.Has(ShowDeleted) || settings_.Has(SaveDeleted)) {
    removed_.PutRemoved(line);
    // The successor is only listed here, not removed or counted; it is judged in its own turn.
    if (settings_.HasKeyOrFilter(AlsoNextLine) && successor != nullptr) removed_.PutRemoved(successor);
  }
  if (kind_ == PatternMove) {
    side_->Take(line);
    ++counters_.movedCount;
  } else {
    ++counters_.deletedCount;
  }
}

// Every line is judged when its successor is known, as the walk over the
// list judges it with the line after it in view.
void StreamPass::Take(const LineNode* line) {
  if (!active_) {
    next_.Take(line);
    return;
  }
  if (holding_) {
    const LineNode* held = held_.Line();
    if (Removes(held, line)) {
      Remove(held, line);
    } else {
      next_.Take(held);
    }
  }
  // This overwrites the held copy, so the old line must have been handed on or removed before.
  held_.Hold(settings_, line, ranked_ ? RankOf(line) : 0);
  holding_ = true;
}

// Does nothing for an empty stream, an inactive pass or a second call. The line after serves only
// the listing in Remove, not the judgement.
void StreamPass::Finish(const LineNode* after) {
  if (!holding_) return;
  holding_ = false;
  const LineNode* held = held_.Line();
  // The neighbour passes never take the last line; the others judge it alone.
  const bool neighbours = kind_ == DuplicateDeletion || kind_ == ContainedDeletion;
  if (!neighbours && Removes(held, nullptr)) {
    Remove(held, after);
  } else {
    next_.Take(held);
  }
}
