#include "runs/distributed_parts.h"

#include <unistd.h>

#include <algorithm>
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
// to StagePieceLines lines), encoded on all threads once a part makes
// StageParallelFrom pieces, each asking for nodes StageNodeAhead and for
// texts StageTextAhead lines ahead; a bucket's staged lines are read back
// on all threads from ReadParallelFrom lines on.
constexpr std::size_t StagePieceBytes = std::size_t{1} << 19;
constexpr std::size_t FewestPieceLines = 64;
constexpr std::size_t StagePieceLines = 16384;
constexpr std::size_t StageParallelFrom = 4;
constexpr std::size_t StageNodeAhead = 32;
constexpr std::size_t StageTextAhead = 16;
constexpr std::size_t ReadParallelFrom = 65536;

}  // namespace

DistributedParts::DistributedParts(const RunSettings& settings, RunData& run, const RunSizes& sizes,
                                   const SortTuning& tuning)
    : settings_(settings), run_(run), sizes_(sizes), tuning_(tuning), buckets_(ClassCount), classes_(settings, 0) {}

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
  // Each line's class is read along the list, the lines are then placed in
  // the order of their classes, each class in the list's order, and go to
  // the file class by class: a segment for each, encoded in pieces on all
  // threads while one of them writes the pieces of the round before. The
  // list itself keeps its order.
  std::vector<unsigned char> lineClasses;
  std::size_t sizes[ClassCount] = {};
  for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next) {
    const unsigned char k = ranks != nullptr ? static_cast<unsigned char>(ranks->PartRank(line)) : classes.Next(line);
    lineClasses.push_back(k);
    ++sizes[k];
  }
  const std::size_t n = lineClasses.size();
  if (n == 0) return;
  std::size_t starts[ClassCount + 1];
  starts[0] = 0;
  for (int k = 0; k < ClassCount; ++k) starts[k + 1] = starts[k] + sizes[k];
  std::vector<const LineNode*> placed(n);
  {
    std::size_t next[ClassCount];
    std::copy_n(starts, ClassCount, next);
    std::size_t i = 0;
    for (const LineNode* line = run_.lines.first; line != nullptr; line = line->next)
      placed[next[lineClasses[i++]]++] = line;
  }
  std::vector<unsigned char>().swap(lineClasses);
  const std::size_t average = std::max<std::size_t>(sizes_.partBytes / n, 1);
  const std::size_t pieceLines = std::clamp(StagePieceBytes / average, FewestPieceLines, StagePieceLines);
  std::vector<StagedPiece> pieces;
  for (int k = 0; k < ClassCount; ++k) {
    for (std::size_t from = starts[k]; from < starts[k + 1]; from += pieceLines)
      pieces.push_back(StagedPiece{k, from, std::min(starts[k + 1], from + pieceLines)});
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
  // Two sets of buffers, one encoded while the other is written; each
  // keeps its room from round to round.
  std::vector<std::string> sets[2] = {std::vector<std::string>(threads), std::vector<std::string>(threads)};
  std::size_t firsts[2] = {0, 0};
  std::size_t counts[2] = {0, 0};
  const auto write = [&](std::size_t set) {
    for (std::size_t i = 0; i < counts[set]; ++i) {
      const StagedPiece& piece = pieces[firsts[set] + i];
      if (piece.klass != open) {
        close();
        open = piece.klass;
        from = writer.Size();
        lines = 0;
      }
      writer.TakeEncoded(sets[set][i], piece.to - piece.from);
      lines += piece.to - piece.from;
    }
    counts[set] = 0;
  };
  const auto encode = [this, &placed](const StagedPiece& piece, std::string* bytes) {
    bytes->clear();
    for (std::size_t at = piece.from; at < piece.to; ++at) {
      // The placed lines lie anywhere in the part: nodes are asked for
      // well ahead, and texts once their nodes have come.
      if (at + StageNodeAhead < piece.to) Prefetch(placed[at + StageNodeAhead]);
      if (at + StageTextAhead < piece.to) Prefetch(placed[at + StageTextAhead]->text);
      EncodeLine(settings_, placed[at], bytes);
    }
  };
  std::size_t set = 0;
  for (std::size_t first = 0; first < pieces.size(); first += threads, set ^= 1) {
    const std::size_t count = std::min(threads, pieces.size() - first);
    firsts[set] = first;
    counts[set] = count;
    // Job 0 writes the round before, the others encode this round.
    const std::size_t before = set ^ 1;
    const std::size_t writing = counts[before] > 0 ? 1 : 0;
    RunInParallel(static_cast<unsigned>(threads + writing), count + writing, [&](std::size_t job) {
      if (job < writing) {
        write(before);
      } else {
        encode(pieces[first + job - writing], &sets[set][job - writing]);
      }
    });
  }
  write(set ^ 1);
  close();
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
  char* bytes = AllocateFileBuffer(static_cast<std::size_t>(total) + TextSlack);
  if (bytes == nullptr) {
    *outOfMemory = true;
    return false;
  }
  std::memset(bytes + total, 0, TextSlack);
  for (std::size_t i = from; i < to; ++i) {
    const Segment& segment = segments[i];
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
    const std::size_t stop = n + static_cast<std::size_t>(segments[from + s].lines);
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
  if (!nodes.empty()) LinkBetween(run_.lines, nullptr, nullptr, nodes.front(), nodes.back());
  return true;
}

bool DistributedParts::WriteRuns(SortedRuns& runs, RunFailure* failure, bool* outOfMemory) {
  if (!first_.file) return true;
  if (!first_.writer->Finish()) {
    *failure = RunFailure{true, first_.writer->Error()};
    return false;
  }
  ReleaseLines(run_);
  const bool written =
      WriteBuckets(runs, buckets_, 0, -1, failure, outOfMemory) && WriteGroup(runs, failure, outOfMemory);
  group_ = Group{};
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
        if (!LoadSegments(bucket.segments, from, to, failure, outOfMemory)) return false;
        StageList(classes, staging, children);
        ReleaseLines(run_);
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
  const std::int32_t progress = run_.counters.fileLineCount;
  const SortOrder order = SortBuckets(settings_, tuning_, run_, ListRange{nullptr, nullptr, &run_.lines}, group.buckets,
                                      static_cast<std::size_t>(group.lines));
  run_.counters.fileLineCount = progress;
  runs.RankAllAs(group.rank);
  const bool written = runs.WriteSortedPart(order, true, failure);
  runs.RankAllAs(-1);
  ReleaseLines(run_);
  return written;
}
