#include "runs/distributed_parts.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/line_store.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "sort/bucket_sort.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

// Lines are staged in pieces of about StagePieceBytes (of FewestPieceLines
// to StagePieceLines lines), encoded and written on all threads once a
// part makes StageParallelFrom pieces, each asking for nodes StageNodeAhead
// and for texts StageTextAhead lines ahead; a bucket's staged lines are
// read back on all threads from ReadParallelFrom lines on.
constexpr std::size_t StagePieceBytes = std::size_t{1} << 19;
constexpr std::size_t FewestPieceLines = 64;
constexpr std::size_t StagePieceLines = 16384;
constexpr std::size_t StageParallelFrom = 4;
constexpr std::size_t StageNodeAhead = 32;
constexpr std::size_t StageTextAhead = 16;
constexpr std::size_t ReadParallelFrom = 65536;
// Each thread writes its pieces through a buffer of at most LaneBuffer
// bytes: a piece as large goes out whole, smaller ones are gathered.
constexpr std::size_t LaneBuffer = std::size_t{64} << 10;
// Lines are classified on all threads in stretches of ClassifyStretch
// lines: each stretch costs one node visited ahead, and even the parts of
// a small budget make several.
constexpr std::size_t ClassifyStretch = 4096;
// A bucket of the first position is divided once its staged lines take
// an eighth of the room of a part held alone: from then on it is sure to
// be split, and most likely too large to be sorted whole.
constexpr std::uint64_t DivideShare = 8;
// The slots of one class of the first position: one for each class of the
// next position, and one for the bucket's own segments.
constexpr std::size_t SlotsPerClass = ClassCount + 1;

}  // namespace

DistributedParts::DistributedParts(const RunSettings& settings, RunData& run, const RunSizes& sizes,
                                   const SortTuning& tuning)
    : settings_(settings), run_(run), sizes_(sizes), tuning_(tuning), buckets_(ClassCount), classes_(settings, 0) {
  nextClasses_.reserve(ClassCount);
  for (int k = 0; k < ClassCount; ++k) nextClasses_.emplace_back(settings, 1);
}

bool DistributedParts::Needed(const RunSettings& settings, bool sorting) {
  if (settings.Has(NumericSort | NumericDeleteOther)) return sorting && NumericTextByBuckets(settings);
  return sorting && DistributionDecides(settings);
}

bool DistributedParts::StartStaging(Staging* staging, RunFailure* failure) const {
  staging->resize(std::max(1u, settings_.workers));
  for (Lane& lane : *staging) {
    lane.file = std::make_shared<TempFile>();
    if (!lane.file->Create(TempFolder(settings_))) {
      *failure = RunFailure{false, errno};
      staging->clear();
      return false;
    }
    lane.writer.emplace(settings_, lane.file->Fd(), std::min(sizes_.writeBuffer, LaneBuffer));
  }
  return true;
}

bool DistributedParts::FinishStaging(Staging& staging, RunFailure* failure) {
  for (Lane& lane : staging) {
    if (!lane.writer->Finish()) {
      *failure = RunFailure{true, lane.writer->Error()};
      return false;
    }
  }
  return true;
}

bool DistributedParts::Stage(RunFailure* failure, const SortedRuns* ranks) {
  if (first_.empty() && !StartStaging(&first_, failure)) return false;
  // A line of an undivided bucket goes to the bucket's own slot, one of a
  // divided bucket to the slot of its class at position 1. Folded letters
  // make a line's class there depend on the line before it in its bucket:
  // the classes of position 1 are then followed along every bucket.
  const bool follow = settings_.Has(IgnoreCase);
  std::vector<std::uint16_t> slots;
  if (ranks == nullptr && !follow) {
    SlotsByBytes(&slots);
  } else {
    for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next) {
      const unsigned k = ranks != nullptr ? ranks->PartRank(line) : classes_.Next(line);
      const bool divided = buckets_[k].divided;
      const unsigned next = divided || follow ? nextClasses_[k].Next(line) : 0;
      slots.push_back(static_cast<std::uint16_t>(k * SlotsPerClass + (divided ? next : ClassCount)));
    }
  }
  StageList(first_, slots, ClassCount * SlotsPerClass, [this](std::size_t slot) -> StagedBucket& {
    StagedBucket& bucket = buckets_[slot / SlotsPerClass];
    const std::size_t next = slot % SlotsPerClass;
    return next == ClassCount ? bucket : bucket.children[next];
  });
  for (const Lane& lane : first_) {
    if (lane.writer->Failed()) {
      *failure = RunFailure{true, lane.writer->Error()};
      return false;
    }
  }
  // A bucket that has grown large is split by the next position whatever
  // comes: it is divided, and its lines from now on are staged by their
  // classes there, which spares staging them again.
  const std::uint64_t large = HeldAlone(sizes_) / DivideShare;
  for (int k = 1; k < ClassCount; ++k) {
    StagedBucket& bucket = buckets_[static_cast<std::size_t>(k)];
    if (!bucket.divided && bucket.bytes >= large && bucket.lines >= static_cast<std::uint64_t>(SplitThreshold)) {
      bucket.divided = true;
      bucket.children.assign(ClassCount, StagedBucket{});
    }
  }
  return true;
}

void DistributedParts::SlotsByBytes(std::vector<std::uint16_t>* slots) const {
  // Without folded letters a line's classes are those of its own bytes,
  // whatever comes before it: the list is cut into stretches, and the
  // stretches are classified on all threads.
  std::vector<const LineNode*> stretches;
  std::size_t n = 0;
  for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next, ++n) {
    if (n % ClassifyStretch == 0) stretches.push_back(line);
  }
  slots->resize(n);
  const std::size_t threads = stretches.size() > 1 ? settings_.workers : 1;
  RunInParallel(
      static_cast<unsigned>(threads), stretches.size(),
      [&](std::size_t s) {
        DistributionClasses first(settings_, 0);
        DistributionClasses next(settings_, 1);
        std::size_t i = s * ClassifyStretch;
        const std::size_t end = std::min(n, i + ClassifyStretch);
        for (const LineNode* line = stretches[s]; i < end; line = line->next, ++i) {
          const unsigned k = first.Next(line);
          const bool divided = buckets_[k].divided;
          (*slots)[i] = static_cast<std::uint16_t>(k * SlotsPerClass + (divided ? next.Next(line) : ClassCount));
        }
      },
      settings_.piecesToWorkers);
}

void DistributedParts::StageList(Staging& staging, const std::vector<std::uint16_t>& slots, std::size_t slotCount,
                                 const std::function<StagedBucket&(std::size_t)>& bucketOf) {
  // The lines are placed in the order of their slots, each slot in the
  // list's order, and go to the files in pieces: each thread takes the
  // next piece, encodes it and writes it to its own file, so the writes
  // share out over the threads as the encoding does. Each piece is a
  // segment of its slot's bucket, the pieces of a slot in their order.
  // The list itself keeps its order.
  const std::size_t n = slots.size();
  if (n == 0) return;
  std::vector<std::size_t> starts(slotCount + 1, 0);
  for (const std::uint16_t slot : slots) ++starts[slot + 1];
  for (std::size_t k = 0; k < slotCount; ++k) starts[k + 1] += starts[k];
  std::vector<const LineNode*> placed(n);
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    std::size_t i = 0;
    for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next) placed[next[slots[i++]]++] = line;
  }
  const std::size_t average = std::max<std::size_t>(sizes_.partBytes / n, 1);
  const std::size_t pieceLines = std::clamp(StagePieceBytes / average, FewestPieceLines, StagePieceLines);
  std::vector<StagedPiece> pieces;
  for (std::size_t k = 0; k < slotCount; ++k) {
    for (std::size_t from = starts[k]; from < starts[k + 1]; from += pieceLines)
      pieces.push_back(StagedPiece{k, from, std::min(starts[k + 1], from + pieceLines)});
  }
  const std::size_t lanes = pieces.size() >= StageParallelFrom ? staging.size() : 1;
  std::vector<Segment> segments(pieces.size());
  std::atomic<std::size_t> nextPiece{0};
  RunInParallel(
      static_cast<unsigned>(lanes), lanes,
      [&](std::size_t l) {
        Lane& lane = staging[l];
        RunWriter& writer = *lane.writer;
        for (std::size_t p; (p = nextPiece.fetch_add(1)) < pieces.size();) {
          const StagedPiece& piece = pieces[p];
          lane.bytes.clear();
          for (std::size_t at = piece.from; at < piece.to; ++at) {
            // The placed lines lie anywhere in the part: nodes are asked for
            // well ahead, and texts once their nodes have come.
            if (at + StageNodeAhead < piece.to) Prefetch(placed[at + StageNodeAhead]);
            if (at + StageTextAhead < piece.to) Prefetch(placed[at + StageTextAhead]->text);
            EncodeLine(settings_, placed[at], &lane.bytes);
          }
          const std::uint64_t from = writer.Size();
          writer.TakeEncoded(lane.bytes, piece.to - piece.from);
          segments[p] = Segment{lane.file, from, writer.Size(), piece.to - piece.from};
        }
      },
      settings_.piecesToWorkers);
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    StagedBucket& bucket = bucketOf(pieces[p].slot);
    bucket.bytes += segments[p].to - segments[p].from;
    bucket.lines += segments[p].lines;
    bucket.segments.push_back(std::move(segments[p]));
  }
}

bool DistributedParts::Fits(std::uint64_t bytes, std::uint64_t lines) const {
  // A bucket is held alone, without a part read ahead beside it: it may
  // take the room of two parts' bytes and of a part's lines.
  return bytes + lines * StoreCostPerLine <= HeldAlone(sizes_);
}

std::size_t DistributedParts::PieceEnd(const StagedBucket& bucket, std::size_t from) const {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::size_t to = from;
  // At least one segment: a segment never holds more than a part.
  while (to < bucket.segments.size()) {
    const Segment& segment = bucket.segments[to];
    bytes += segment.to - segment.from;
    lines += segment.lines;
    if (to > from && !Fits(bytes, lines)) break;
    ++to;
  }
  return to;
}

bool DistributedParts::LoadSegments(const std::vector<Segment>& segments, std::size_t from, std::size_t to,
                                    RunFailure* failure, bool* outOfMemory) {
  std::uint64_t total = 0;
  std::uint64_t lines = 0;
  std::vector<std::uint64_t> starts;  // of each segment in the buffer, and of its first node
  std::vector<std::uint64_t> firstLines;
  for (std::size_t i = from; i < to; ++i) {
    starts.push_back(total);
    firstLines.push_back(lines);
    total += segments[i].to - segments[i].from;
    lines += segments[i].lines;
  }
  char* bytes = AllocateFileBuffer(run_.store, static_cast<std::size_t>(total) + TextSlack);
  if (bytes == nullptr) {
    *outOfMemory = true;
    return false;
  }
  std::memset(bytes + total, 0, TextSlack);
  // The nodes are taken first, in order; each segment is then read and
  // its lines taken where they lie, segment by segment on all threads, as
  // a run's reader hands them out.
  std::vector<LineNode*> nodes(static_cast<std::size_t>(lines));
  for (LineNode*& node : nodes) {
    node = AllocateNode(run_.store);
    if (node == nullptr) {
      *outOfMemory = true;
      return false;
    }
  }
  // Per segment: 0 when it was read whole, else the errno of its read.
  std::vector<int> errors(to - from, 0);
  const std::size_t threads = lines >= ReadParallelFrom ? settings_.workers : 1;
  RunInParallel(
      static_cast<unsigned>(threads), to - from,
      [&](std::size_t s) {
        const Segment& segment = segments[from + s];
        char* at = bytes + starts[s];
        for (std::uint64_t read = segment.from; read < segment.to;) {
          const ssize_t got = pread(segment.file->Fd(), at + (read - segment.from),
                                    static_cast<std::size_t>(segment.to - read), static_cast<off_t>(read));
          if (got < 0 && errno == EINTR) continue;
          if (got <= 0) {
            errors[s] = got < 0 ? errno : EIO;
            return;
          }
          read += static_cast<std::uint64_t>(got);
        }
        const char* end = at + (segment.to - segment.from);
        std::size_t n = static_cast<std::size_t>(firstLines[s]);
        const std::size_t stop = n + static_cast<std::size_t>(segment.lines);
        for (; at < end && n < stop; ++n) {
          StoredLine line{};
          at = ReadStoredLine(at, end, &line);
          if (at == nullptr) break;
          LineNode* node = nodes[n];
          node->text = line.text;
          node->key = line.key;
          node->prev = n > 0 ? nodes[n - 1] : nullptr;
          node->next = n + 1 < nodes.size() ? nodes[n + 1] : nullptr;
        }
        if (at != end || n != stop) errors[s] = EIO;
      },
      settings_.piecesToWorkers);
  for (const int error : errors) {
    if (error != 0) {
      *failure = RunFailure{true, error};
      return false;
    }
  }
  if (!nodes.empty()) LinkBetween(run_.lines, nullptr, nullptr, nodes.front(), nodes.back());
  return true;
}

bool DistributedParts::WriteRuns(SortedRuns& runs, RunFailure* failure, bool* outOfMemory) {
  if (first_.empty()) return true;
  if (!FinishStaging(first_, failure)) return false;
  ReleaseLines(run_);
  const bool written =
      WriteBuckets(runs, buckets_, 0, -1, failure, outOfMemory) && WriteGroup(runs, failure, outOfMemory);
  group_ = Group{};
  buckets_.assign(ClassCount, StagedBucket{});
  first_.clear();
  return written;
}

bool DistributedParts::Restage(const StagedBucket& bucket, int level, Buckets& children, RunFailure* failure,
                               bool* outOfMemory) {
  Staging staging;
  if (!StartStaging(&staging, failure)) return false;
  DistributionClasses classes(settings_, level + 1);
  std::vector<std::uint16_t> slots;
  for (std::size_t from = 0; from < bucket.segments.size();) {
    const std::size_t to = PieceEnd(bucket, from);
    if (!LoadSegments(bucket.segments, from, to, failure, outOfMemory)) return false;
    slots.clear();
    for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next)
      slots.push_back(classes.Next(line));
    StageList(staging, slots, ClassCount, [&children](std::size_t k) -> StagedBucket& { return children[k]; });
    ReleaseLines(run_);
    from = to;
  }
  return FinishStaging(staging, failure);
}

bool DistributedParts::WriteBuckets(SortedRuns& runs, Buckets& buckets, int level, int rank, RunFailure* failure,
                                    bool* outOfMemory) {
  const bool numeric = settings_.Has(NumericSort | NumericDeleteOther);
  for (int k = 0; k < ClassCount; ++k) {
    const int lineRank = numeric && level == 0 ? k : rank;
    StagedBucket& bucket = buckets[static_cast<std::size_t>(k)];
    if (bucket.divided) {
      // Its first lines are staged again by the next position, in their
      // order; its children's lines follow theirs.
      Buckets children(ClassCount);
      if (!Restage(bucket, level, children, failure, outOfMemory)) return false;
      for (std::size_t c = 0; c < children.size(); ++c) {
        StagedBucket& child = children[c];
        StagedBucket& later = bucket.children[c];
        child.segments.insert(child.segments.end(), later.segments.begin(), later.segments.end());
        child.bytes += later.bytes;
        child.lines += later.lines;
      }
      bucket = StagedBucket{};
      if (!WriteBuckets(runs, children, level + 1, lineRank, failure, outOfMemory)) return false;
      continue;
    }
    if (bucket.lines == 0) continue;
    // Class 0 and the last level are never split, nor a bucket of fewer
    // than SplitThreshold lines.
    const bool split = k != 0 && level < LevelCount - 1 && bucket.lines >= static_cast<std::uint64_t>(SplitThreshold);
    if (split && !Fits(bucket.bytes, bucket.lines)) {
      // Staged again by the next position, in the order of its chain.
      Buckets children(ClassCount);
      if (!Restage(bucket, level, children, failure, outOfMemory)) return false;
      bucket = StagedBucket{};
      if (!WriteBuckets(runs, children, level + 1, lineRank, failure, outOfMemory)) return false;
      continue;
    }
    // A whole bucket joins the group; a bucket that is never split joins
    // it in pieces that fit, which keep their order among equal keys.
    if (split) {
      if (!AddToGroup(runs, bucket.segments, 0, bucket.segments.size(), level + 1, lineRank, failure, outOfMemory))
        return false;
    } else {
      for (std::size_t from = 0; from < bucket.segments.size();) {
        const std::size_t to = PieceEnd(bucket, from);
        if (!AddToGroup(runs, bucket.segments, from, to, LevelCount, lineRank, failure, outOfMemory)) return false;
        from = to;
      }
    }
    bucket = StagedBucket{};
  }
  return true;
}

bool DistributedParts::AddToGroup(SortedRuns& runs, const std::vector<Segment>& segments, std::size_t from,
                                  std::size_t to, int position, int rank, RunFailure* failure, bool* outOfMemory) {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  for (std::size_t i = from; i < to; ++i) {
    bytes += segments[i].to - segments[i].from;
    lines += segments[i].lines;
  }
  // In numeric order every line of a run carries one rank: a group holds
  // the buckets of one rank only.
  const bool apart = !group_.buckets.empty() && rank != group_.rank;
  if ((apart || !Fits(group_.bytes + bytes, group_.lines + lines)) && !WriteGroup(runs, failure, outOfMemory))
    return false;
  group_.rank = rank;
  group_.segments.insert(group_.segments.end(), segments.begin() + static_cast<std::ptrdiff_t>(from),
                         segments.begin() + static_cast<std::ptrdiff_t>(to));
  group_.buckets.push_back(BucketSpan{static_cast<std::size_t>(lines), position});
  group_.bytes += bytes;
  group_.lines += lines;
  return true;
}

bool DistributedParts::WriteGroup(SortedRuns& runs, RunFailure* failure, bool* outOfMemory) {
  if (group_.buckets.empty()) return true;
  Group group = std::move(group_);
  group_ = Group{};
  if (!LoadSegments(group.segments, 0, group.segments.size(), failure, outOfMemory)) return false;
  const std::int64_t progress = run_.counters.fileLineCount;
  const SortOrder order = SortBuckets(settings_, tuning_, run_, ListRange{nullptr, nullptr, &run_.lines}, group.buckets,
                                      static_cast<std::size_t>(group.lines));
  run_.counters.fileLineCount = progress;
  runs.RankAllAs(group.rank);
  const bool written = runs.WriteSortedPart(order, true, failure);
  runs.RankAllAs(-1);
  ReleaseLines(run_);
  return written;
}
