#include "load/arrival_loader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "core/loaded_order.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "load/line_ends.h"
#include "load/plain_lines.h"
#include "sort/line_key.h"

namespace {

// Lines are taken once this much of a file has arrived: a smaller file is
// loaded whole as soon as it is in.
constexpr std::size_t ArrivalLoadFrom = std::size_t{1} << 20;
// The thread wakes for this many more bytes at least: fewer wakes, each
// with more lines.
constexpr std::size_t ArrivalPiece = std::size_t{256} << 10;
// The thread has the pages of this many bytes ahead of the reader: the
// reader, which its writer waits for, then copies into pages that are
// there, and the pages behind the file's end are given back with the room.
constexpr std::size_t PagedAhead = std::size_t{4} << 20;
// Pages are had in whole huge pages, as the room is advised.
constexpr std::size_t PageStep = std::size_t{2} << 20;
// The thread looks whether the read has ended after this many lines.
constexpr std::size_t LinesBetweenLooks = 4096;
constexpr std::size_t NodesPerBlock = std::size_t{1} << NodeBlockBits;

}  // namespace

bool LoadsWhileArriving(const RunSettings& settings, std::int32_t headerLines) {
  return headerLines == 0 && !settings.Has(FixedRecords | RangeSet) && KeysAreTexts(settings) && settings.workers > 1;
}

ArrivalLoader::ArrivalLoader(RunData& run, bool trim) : run_(run), trim_(trim), before_(run.lines.last) {}

ArrivalLoader::~ArrivalLoader() { Stop(); }

void ArrivalLoader::Arrived(char* bytes, std::size_t got, std::size_t room) {
  if (got < ArrivalLoadFrom) return;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    // The buffer stays where it is while its bytes arrive: the thread reads
    // bytes_ as it was when it started.
    if (bytes_ == nullptr) {
      bytes_ = bytes;
      room_ = room;
    }
    arrived_ = got;
    wake = got >= wakeAt_;
  }
  if (!started_) {
    started_ = true;
    records_ = before_ == nullptr;
    if (records_) StartLoadedOrder(run_.loaded);
    try {
      worker_ = std::thread([this] {
        BecomeWorker();
        // What fails here fails the end of the read, on the reader's thread.
        try {
          Work();
        } catch (...) {
          failure_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // Without a thread the loader takes every line once the file is in.
      if (records_) ForgetLoadedOrder(run_.loaded);
      records_ = false;
    }
  }
  if (wake) woken_.notify_one();
}

void ArrivalLoader::Ended() {
  Stop();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void ArrivalLoader::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  stop_.store(true, std::memory_order_relaxed);
  woken_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void ArrivalLoader::Moved(const char* from, char* to) {
  // Every line behind before_ is one of the lines taken.
  for (LineNode* node = before_ != nullptr ? before_->next : run_.lines.first; node != nullptr; node = node->next) {
    node->text = to + (node->text - from);
    node->key = node->text;
  }
  bytes_ = to;
}

void ArrivalLoader::Work() {
  // A file that still arrives after its first mebibyte fills node blocks
  // of huge pages, as a large file loaded whole does.
  ExpectLargeStore(run_.store);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wakeAt_ = taken_ + TextSlack + ArrivalPiece;
    woken_.wait(lock, [this] { return ended_ || arrived_ >= wakeAt_; });
    if (ended_) return;
    // The texts are read in whole pieces: only bytes that stay are read.
    const std::size_t limit = arrived_ - TextSlack;
    const std::size_t ahead = std::min(room_, (arrived_ + PagedAhead) / PageStep * PageStep);
    lock.unlock();
    if (ahead > paged_) {
      HavePages(bytes_ + paged_, ahead - paged_);
      paged_ = ahead;
    }
    const bool goOn = TakeLines(limit);
    lock.lock();
    if (!goOn) {
      early_ = !stop_.load(std::memory_order_relaxed);
      return;
    }
  }
}

// Takes lines as the loader's loop of plain lines does, with the list's
// tail, the node supply and the counters held in registers. A line is
// taken only when its end lies before the last byte of the piece: the LF
// of a CR at the very end may still arrive.
bool ArrivalLoader::TakeLines(std::size_t limit) {
  char* p = bytes_ + taken_;
  char* const end = bytes_ + limit;
  if (p >= end) return true;
  // A text ends at its first NUL: the loader reports the line that holds one.
  const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(end - p));
  char* const stopAt = nul != nullptr ? static_cast<char*>(const_cast<void*>(nul)) : end;
  bool goOn = nul == nullptr;
  PlainLines taken(run_);
  for (std::size_t count = 1; p < stopAt; ++count) {
    if (count % LinesBetweenLooks == 0 && stop_.load(std::memory_order_relaxed)) {
      goOn = false;
      break;
    }
    char* lineEnd = FindLineEnd(p, stopAt);
    if (lineEnd + 1 >= stopAt) {
      // A line too long to be plain ends the taking: it is not looked
      // through again with every piece.
      if (static_cast<std::size_t>(stopAt - p) > MaxLineLength) goOn = false;
      break;
    }
    const std::size_t length = TrimmedLength(p, static_cast<std::size_t>(lineEnd - p), trim_);
    if (!IsPlainLine(p, length) || taken.LineCount() == INT32_MAX) {
      goOn = false;
      break;
    }
    if (taken.Left() == 0) {
      // A new block's first node is handed out with it: it goes back.
      LineNode* block = AllocateNodeBlock(run_.store);
      if (block == nullptr) {
        goOn = false;
        break;
      }
      taken.TakeBlock(block, NodesPerBlock);
    }
    char* following = NextLine(lineEnd, stopAt);
    LineNode* node = taken.Take(p, length);
    if (records_ && !RecordLoadedNode(run_.loaded, node)) records_ = false;
    p = following;
  }
  taken.Finish();
  taken_ = static_cast<std::size_t>(p - bytes_);
  return goOn;
}
