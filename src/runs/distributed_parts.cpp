#include "runs/distributed_parts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/line_store.h"
#include "core/settings.h"
#include "sort/bucket.h"
#include "sort/bucket_sort.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

DistributedParts::DistributedParts(const RunSizes& sizes, const SortTuning& tuning)
    : sizes_(sizes), tuning_(tuning), buckets_(ClassCount), classes_(Settings, 0) {}

bool DistributedParts::Needed(bool sorting) {
  return sorting && !HasFlag(NumericSort | NumericDeleteOther) && DistributionDecides(Settings);
}

bool DistributedParts::StartStaging(Staging* staging, RunFailure* failure) const {
  staging->file = std::make_shared<TempFile>();
  if (!staging->file->Create(TempFolder(Settings))) {
    *failure = RunFailure{false, errno};
    return false;
  }
  staging->writer.emplace(staging->file->Fd(), sizes_.writeBuffer);
  return true;
}

bool DistributedParts::Stage(RunFailure* failure) {
  if (!first_.file && !StartStaging(&first_, failure)) return false;
  StageList(classes_, first_, buckets_);
  if (first_.writer->Failed()) {
    *failure = RunFailure{true, first_.writer->Error()};
    return false;
  }
  return true;
}

void DistributedParts::StageList(DistributionClasses& classes, Staging& staging, Buckets& buckets) {
  // The lines go to the chains of their classes, each in the list's order,
  // and then to the file class by class: a segment for each.
  Bucket chains[ClassCount] = {};
  for (LineNode* line = Lines.first; line != nullptr;) {
    LineNode* next = line->next;
    AppendRun(chains[classes.Next(line)], line, line, 1);
    line = next;
  }
  Bucket chain{0, nullptr, nullptr};
  RunWriter& writer = *staging.writer;
  for (int k = 0; k < ClassCount; ++k) {
    if (chains[k].first == nullptr) continue;
    const std::uint64_t from = writer.Size();
    for (const LineNode* line = chains[k].first; line != nullptr; line = line->next) writer.Take(line);
    StagedBucket& bucket = buckets[static_cast<std::size_t>(k)];
    const auto lines = static_cast<std::uint64_t>(chains[k].count);
    bucket.segments.push_back(Segment{staging.file, from, writer.Size(), lines});
    bucket.bytes += writer.Size() - from;
    bucket.lines += lines;
  }
  // The list stays whole, now in the order of its classes.
  ChainBuckets(chains, ClassCount, chain);
  LinkBetween(nullptr, nullptr, chain.first, chain.last);
}

bool DistributedParts::Fits(std::uint64_t bytes, std::uint64_t lines) const {
  // A bucket is held alone, without a part read ahead beside it: the room
  // of two parts' bytes, less the store's share of the lines.
  return bytes + lines * StoreCostPerLine <= 2 * static_cast<std::uint64_t>(sizes_.partBytes);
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
  for (std::size_t i = from; i < to; ++i) total += bucket.segments[i].to - bucket.segments[i].from;
  char* bytes = AllocateFileBuffer(static_cast<std::size_t>(total) + TextSlack);
  if (bytes == nullptr) {
    *outOfMemory = true;
    return false;
  }
  std::memset(bytes + total, 0, TextSlack);
  std::uint64_t filled = 0;
  for (std::size_t i = from; i < to; ++i) {
    const Segment& segment = bucket.segments[i];
    for (std::uint64_t at = segment.from; at < segment.to;) {
      const ssize_t got =
          pread(segment.file->Fd(), bytes + filled, static_cast<std::size_t>(segment.to - at), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        *failure = RunFailure{true, got < 0 ? errno : EIO};
        return false;
      }
      at += static_cast<std::uint64_t>(got);
      filled += static_cast<std::uint64_t>(got);
    }
  }
  // The staged lines are read where they lie, as a run's reader hands them out.
  const char* end = bytes + total;
  for (char* at = bytes; at < end;) {
    StoredLine line{};
    char* next = ReadStoredLine(at, end, &line);
    LineNode* node = next != nullptr ? AllocateNode() : nullptr;
    if (next == nullptr) {
      *failure = RunFailure{true, EIO};
      return false;
    }
    if (node == nullptr) {
      *outOfMemory = true;
      return false;
    }
    node->text = line.text;
    node->key = line.key;
    AppendNode(node);
    at = next;
  }
  return true;
}

bool DistributedParts::WriteRuns(SortedRuns& runs, RunFailure* failure, bool* outOfMemory) {
  if (!first_.file) return true;
  if (!first_.writer->Finish()) {
    *failure = RunFailure{true, first_.writer->Error()};
    return false;
  }
  ReleaseLines();
  const bool written = WriteBuckets(runs, buckets_, 0, failure, outOfMemory);
  buckets_.assign(ClassCount, StagedBucket{});
  first_ = Staging{};
  return written;
}

bool DistributedParts::WriteBuckets(SortedRuns& runs, Buckets& buckets, int level, RunFailure* failure,
                                    bool* outOfMemory) {
  for (int k = 0; k < ClassCount; ++k) {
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
      DistributionClasses classes(Settings, level + 1);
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
      if (!WriteBuckets(runs, children, level + 1, failure, outOfMemory)) return false;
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
      const SortOrder order = SortBucket(Settings, tuning_, ListRange{nullptr, nullptr}, split ? level + 1 : LevelCount,
                                         static_cast<std::size_t>(lines));
      Counters.fileLineCount = progress;
      const bool written = runs.WriteSortedPart(order, true, failure);
      ReleaseLines();
      if (!written) return false;
      from = to;
    }
    bucket = StagedBucket{};
  }
  return true;
}
