#include "runs/stream_passes.h"

#include <cstring>

#include "core/settings.h"
#include "sort/line_key.h"

void HeldLine::Hold(const LineNode* line, unsigned rank) {
  const std::size_t textLength = TextLength(Settings, line);
  const bool keyInText = line->key >= line->text && line->key <= line->text + textLength;
  const std::size_t keyLength = keyInText ? 0 : std::strlen(line->key);
  bytes_.assign(line->text, textLength);
  bytes_.push_back('\0');
  if (!keyInText) bytes_.append(line->key, keyLength + 1);
  // Texts of the store may be read in whole pieces behind their ends.
  bytes_.append(TextSlack, '\0');
  line_.node.text = bytes_.data();
  line_.node.key = keyInText ? line_.node.text + (line->key - line->text) : line_.node.text + textLength + 1;
  line_.rank = rank;
}

bool GatheredBytes::Start(std::size_t bufferSize) {
  if (!file_.Create(TempFolder(Settings))) return false;
  writer_ = std::make_unique<BlockWriter>(file_.Fd(), bufferSize);
  return true;
}

void GatheredBytes::PutRemoved(const LineNode* line) {
  Put(line->text, TextLength(Settings, line));
  Put("\n", 1);
}

std::size_t OutputLineEndLength() { return HasFlag(FixedRecords) ? 0 : std::strlen(Settings.lineEnd); }

std::size_t OutputLength(const LineNode* line) { return TextLength(Settings, line) + OutputLineEndLength(); }

OutputTo::OutputTo(BlockWriter& out) : out_(out), endLength_(OutputLineEndLength()) {}

void OutputTo::Take(const LineNode* line) {
  out_.Put(line->text, TextLength(Settings, line));
  if (endLength_ > 0) out_.Put(Settings.lineEnd, endLength_);
}

bool GatheredBytes::KeepLineLengths(std::size_t bufferSize) {
  if (!lengthsFile_.Create(TempFolder(Settings))) return false;
  lengths_ = std::make_unique<BlockWriter>(lengthsFile_.Fd(), bufferSize);
  return true;
}

void GatheredBytes::PutOutput(const LineNode* line) {
  const std::size_t length = TextLength(Settings, line);
  Put(line->text, length);
  const std::size_t end = HasFlag(FixedRecords) ? 0 : std::strlen(Settings.lineEnd);
  Put(Settings.lineEnd, end);
  if (lengths_) {
    const auto kept = static_cast<std::uint32_t>(length + end);
    lengths_->Put(&kept, sizeof kept);
  }
}

StreamPass::StreamPass(PassKind kind, LineSink& next, GatheredBytes& removed, LineSink* side, bool ranked)
    : kind_(kind),
      next_(next),
      removed_(removed),
      side_(side),
      minimum_(HasKeyOrFilterFlag(MinLengthFilter) && Settings.minLineLength > 0),
      maximum_(HasKeyOrFilterFlag(MaxLengthFilter) && Settings.maxLineLength > 0),
      patternLength_(kind == PatternMove ? std::strlen(Settings.sidePattern) : 0),
      ranked_(ranked) {
  // The length pass does anything only with a limit above 0.
  if (kind == LengthDeletion) active_ = minimum_ || maximum_;
}

bool StreamPass::Removes(const LineNode* line, const LineNode* successor) const {
  switch (kind_) {
    case DuplicateDeletion:
      return successor != nullptr && LinesRepeat(Settings, line, successor);
    case ContainedDeletion:
      return successor != nullptr && LineContained(Settings, line, successor);
    case LengthDeletion: {
      const std::size_t n = TextLength(Settings, line);
      const bool shortLine = minimum_ && n <= static_cast<std::size_t>(Settings.minLineLength);
      const bool longLine = maximum_ && n > static_cast<std::size_t>(Settings.maxLineLength);
      return shortLine || longLine;
    }
    case PatternMove: {
      const bool found = LineHasPattern(Settings, line, Settings.sidePattern, patternLength_);
      return (found && HasFlag(WriteWithPattern)) || (!found && HasFlag(WriteWithoutPattern));
    }
    case PatternDeletion:
      break;
  }
  return false;
}

void StreamPass::Remove(const LineNode* line, const LineNode* successor) {
  if (HasFlag(ShowDeleted) || HasFlag(SaveDeleted)) {
    removed_.PutRemoved(line);
    if (HasKeyOrFilterFlag(AlsoNextLine) && successor != nullptr) removed_.PutRemoved(successor);
  }
  if (kind_ == PatternMove) {
    side_->Take(line);
    ++Counters.movedCount;
  } else {
    ++Counters.deletedCount;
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
  held_.Hold(line, ranked_ ? RankOf(line) : 0);
  holding_ = true;
}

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
