#include "runs/distributed_parts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/line_store.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "sort/bucket.h"
#include "sort/bucket_sort.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

// Lines are staged in pieces of at most this many, encoded on all threads
// once a part makes StageParallelFrom pieces; a bucket's staged lines are
// read back on all threads from ReadParallelFrom lines on.
constexpr std::size_t StagePieceLines = 16384;
constexpr std::size_t StageParallelFrom = 4;
constexpr std::size_t ReadParallelFrom = 65536;

}  // namespace

DistributedParts::DistributedParts(const RunSettings& settings, const RunSizes& sizes, const SortTuning& tuning)
    : settings_(settings), sizes_(sizes), tuning_(tuning), buckets_(ClassCount), classes_(settings, 0) {}

bool DistributedParts::Needed(const RunSettings& settings, bool sorting) {
  if (settings.Has(NumericSort | NumericDeleteOther)) return sorting && NumericTextByBuckets(settings);
  return sorting && DistributionDecides(settings);
}

bool DistributedParts::StartStaging(Staging* staging, RunFailure* failure) const {
  staging->file = std::make_shared<TempFile>();
  if (!staging->file->Create(TempFolder(settings_))) {
    *failure = RunFailure{false, errno};
    return false;
  }
  staging->writer.emplace(settings_, staging->file->Fd(), sizes_.writeBuffer);
  return true;
}

bool DistributedParts::Stage(RunFailure* failure, const SortedRuns* ranks) {
  if (!first_.file && !StartStaging(&first_, failure)) return false;
  StageList(classes_, first_, buckets_, ranks);
  if (first_.writer->Failed()) {
    *failure = RunFailure{true, first_.writer->Error()};
    return false;
  }
  return true;
}

void DistributedParts::StageList(DistributionClasses& classes, Staging& staging, Buckets& buckets,
                                 const SortedRuns* ranks) {
  // The lines go to the chains of their classes, each in the list's order,
  // and then to the file class by class: a segment for each, encoded in
  // pieces on all threads, round by round.
  Bucket chains[ClassCount] = {};
  for (LineNode* line = Lines.first; line != nullptr;) {
    LineNode* next = line->next;
    AppendRun(chains[ranks != nullptr ? ranks->PartRank(line) : classes.Next(line)], line, line, 1);
    line = next;
  }
  std::vector<StagedPiece> pieces;
  for (int k = 0; k < ClassCount; ++k) {
    std::size_t count = 0;
    for (const LineNode* line = chains[k].first; line != nullptr; line = line->next) {
      if (count == 0) pieces.push_back(StagedPiece{k, line, 0, {}});
      ++pieces.back().lines;
      if (++count == StagePieceLines) count = 0;
    }
  }
  RunWriter& writer = *staging.writer;
  const std::size_t threads = pieces.size() >= StageParallelFrom ? WorkerCount() : 1;
  int open = -1;  // the class whose segment is being written
  std::uint64_t from = 0;
  std::uint64_t lines = 0;
  const auto close = [&] {
    if (open < 0) return;
    StagedBucket& bucket = buckets[static_cast<std::size_t>(open)];
    bucket.segments.push_back(Segment{staging.file, from, writer.Size(), lines});
    bucket.bytes += writer.Size() - from;
    bucket.lines += lines;
  };
  for (std::size_t first = 0; first < pieces.size(); first += threads) {
    const std::size_t count = std::min(threads, pieces.size() - first);
    RunInParallel(static_cast<unsigned>(threads), count, [this, &pieces, first](std::size_t i) {
      StagedPiece& piece = pieces[first + i];
      const LineNode* line = piece.first;
      for (std::size_t n = 0; n < piece.lines; ++n, line = line->next) EncodeLine(settings_, line, &piece.bytes);
    });
    for (std::size_t i = first; i < first + count; ++i) {
      StagedPiece& piece = pieces[i];
      if (piece.klass != open) {
        close();
        open = piece.klass;
        from = writer.Size();
        lines = 0;
      }
      writer.TakeEncoded(piece.bytes, piece.lines);
      lines += piece.lines;
      std::string().swap(piece.bytes);
    }
  }
  close();
  // The list stays whole, now in the order of its classes.
  Bucket chain{0, nullptr, nullptr};
  ChainBuckets(chains, ClassCount, chain);
  LinkBetween(nullptr, nullptr, chain.first, chain.last);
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

bool DistributedParts::LoadSegments(const StagedBucket& bucket, std::size_t from, std::size_t to, RunFailure* failure,
                                    bool* outOfMemory) {
  std::uint64_t total = 0;
  std::uint64_t lines = 0;
  std::vector<std::uint64_t> starts;  // of each segment in the buffer, and of its first node
  std::vector<std::uint64_t> firstLines;
  for (std::size_t i = from; i < to; ++i) {
    starts.push_back(total);
    firstLines.push_back(lines);
    total += bucket.segments[i].to - bucket.segments[i].from;
    lines += bucket.segments[i].lines;
  }
  char* bytes = AllocateFileBuffer(static_cast<std::size_t>(total) + TextSlack);
  if (bytes == nullptr) {
    *outOfMemory = true;
    return false;
  }
  std::memset(bytes + total, 0, TextSlack);
  for (std::size_t i = from; i < to; ++i) {
    const Segment& segment = bucket.segments[i];
    char* into = bytes + starts[i - from];
    for (std::uint64_t at = segment.from; at < segment.to;) {
      const ssize_t got =
          pread(segment.file->Fd(), into, static_cast<std::size_t>(segment.to - at), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        *failure = RunFailure{true, got < 0 ? errno : EIO};
        return false;
      }
      at += static_cast<std::uint64_t>(got);
      into += got;
    }
  }
  // The nodes are taken first, in order; the staged lines are then read
  // where they lie, segment by segment on all threads, as a run's reader
  // hands them out.
  std::vector<LineNode*> nodes(static_cast<std::size_t>(lines));
  for (LineNode*& node : nodes) {
    node = AllocateNode();
    if (node == nullptr) {
      *outOfMemory = true;
      return false;
    }
  }
  std::vector<char> read(to - from, 1);
  const std::size_t threads = lines >= ReadParallelFrom ? WorkerCount() : 1;
  RunInParallel(static_cast<unsigned>(threads), to - from, [&](std::size_t s) {
    char* at = bytes + starts[s];
    const char* end = bytes + (s + 1 < starts.size() ? starts[s + 1] : total);
    std::size_t n = static_cast<std::size_t>(firstLines[s]);
    const std::size_t stop = n + static_cast<std::size_t>(bucket.segments[from + s].lines);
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
    if (at != end || n != stop) read[s] = 0;
  });
  for (const char ok : read) {
    if (ok == 0) {
      *failure = RunFailure{true, EIO};
      return false;
    }
  }
  if (!nodes.empty()) LinkBetween(nullptr, nullptr, nodes.front(), nodes.back());
  return true;
}

bool DistributedParts::WriteRuns(SortedRuns& runs, RunFailure* failure, bool* outOfMemory) {
  if (!first_.file) return true;
  if (!first_.writer->Finish()) {
    *failure = RunFailure{true, first_.writer->Error()};
    return false;
  }
  ReleaseLines();
  const bool written = WriteBuckets(runs, buckets_, 0, -1, failure, outOfMemory);
  buckets_.assign(ClassCount, StagedBucket{});
  first_.writer.reset();
  first_.file.reset();
  return written;
}

bool DistributedParts::WriteBuckets(SortedRuns& runs, Buckets& buckets, int level, int rank, RunFailure* failure,
                                    bool* outOfMemory) {
  const bool numeric = settings_.Has(NumericSort | NumericDeleteOther);
  for (int k = 0; k < ClassCount; ++k) {
    const int lineRank = numeric && level == 0 ? k : rank;
    StagedBucket& bucket = buckets[static_cast<std::size_t>(k)];
    if (bucket.lines == 0) continue;
    // Class 0 and the last level are never split, nor a bucket of fewer
    // than SplitThreshold lines.
    const bool split = k != 0 && level < LevelCount - 1 && bucket.lines >= static_cast<std::uint64_t>(SplitThreshold);
    if (split && !Fits(bucket.bytes, bucket.lines)) {
      // Staged again by the next position, in the order of its chain.
      Staging staging;
      if (!StartStaging(&staging, failure)) return false;
      Buckets children(ClassCount);
      DistributionClasses classes(settings_, level + 1);
      for (std::size_t from = 0; from < bucket.segments.size();) {
        const std::size_t to = PieceEnd(bucket, from);
        if (!LoadSegments(bucket, from, to, failure, outOfMemory)) return false;
        StageList(classes, staging, children);
        ReleaseLines();
        from = to;
      }
      if (!staging.writer->Finish()) {
        *failure = RunFailure{true, staging.writer->Error()};
        return false;
      }
      bucket = StagedBucket{};
      if (!WriteBuckets(runs, children, level + 1, lineRank, failure, outOfMemory)) return false;
      continue;
    }
    // The bucket whole, or a bucket that is never split in pieces, which
    // keep their order among equal keys.
    for (std::size_t from = 0; from < bucket.segments.size();) {
      const std::size_t to = split ? bucket.segments.size() : PieceEnd(bucket, from);
      if (!LoadSegments(bucket, from, to, failure, outOfMemory)) return false;
      std::uint64_t lines = 0;
      for (std::size_t i = from; i < to; ++i) lines += bucket.segments[i].lines;
      const std::int32_t progress = Counters.fileLineCount;
      const SortOrder order = SortBucket(settings_, tuning_, ListRange{nullptr, nullptr},
                                         split ? level + 1 : LevelCount, static_cast<std::size_t>(lines));
      Counters.fileLineCount = progress;
      runs.RankAllAs(lineRank);
      const bool written = runs.WriteSortedPart(order, true, failure);
      runs.RankAllAs(-1);
      ReleaseLines();
      if (!written) return false;
      from = to;
    }
    bucket = StagedBucket{};
  }
  return true;
}
