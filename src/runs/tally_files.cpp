#include "runs/tally_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "runs/run_file.h"
#include "sort/repeated_texts.h"

// A file holds its tallies one after the other: the text's length, the
// first place, the count and the place within, each a number of seven bits a byte with the
// high bit set on all but the last byte, then the text's bytes.

namespace {

constexpr std::size_t MaxHead = std::size_t{4} * 10;
constexpr std::size_t MinimumBuffer = 4096;

void PutTally(BlockWriter& out, const Tally& tally) {
  char head[MaxHead];
  char* end =
      PutNumber(PutNumber(PutNumber(PutNumber(head, tally.text.size()), tally.first), tally.count), tally.within);
  out.Put(head, static_cast<std::size_t>(end - head));
  out.Put(tally.text.data(), tally.text.size());
}

bool Before(const RunSettings& settings, TallyOrder order, const Tally& a, const Tally& b) {
  if (order == TallyOrder::ByFirst) return a.first < b.first || (a.first == b.first && a.within < b.within);
  const int texts = RepeatTextOrder(settings, a.text, b.text);
  return texts < 0 || (texts == 0 && a.first < b.first);
}

// Reads the tallies of a file back through one buffer, which grows only
// for a text longer than it.
class TallyReader {
 public:
  TallyReader(int fd, std::uint64_t size, std::size_t buffer)
      : fd_(fd), size_(size), bytes_(std::max(buffer, MinimumBuffer)) {}

  // Moves on to the next tally; false at the end of the file or after a failed read.
  bool Next() {
    if (failed_ || (begin_ == end_ && offset_ == size_)) return false;
    const std::uint64_t left = (end_ - begin_) + (size_ - offset_);
    Fill(static_cast<std::size_t>(std::min<std::uint64_t>(MaxHead, left)));
    const char* at = bytes_.data() + begin_;
    const char* end = bytes_.data() + end_;
    std::uint64_t length = 0;
    at = GetNumber(at, end, &length);
    if (at != nullptr) at = GetNumber(at, end, &current_.first);
    if (at != nullptr) at = GetNumber(at, end, &current_.count);
    if (at != nullptr) at = GetNumber(at, end, &current_.within);
    const std::size_t head = at == nullptr ? 0 : static_cast<std::size_t>(at - (bytes_.data() + begin_));
    if (at == nullptr || length > left || !Fill(head + static_cast<std::size_t>(length))) {
      failed_ = true;
      return false;
    }
    current_.text = std::string_view(bytes_.data() + begin_ + head, static_cast<std::size_t>(length));
    begin_ += head + static_cast<std::size_t>(length);
    return true;
  }
  const Tally& Current() const { return current_; }
  bool Failed() const { return failed_; }

 private:
  bool Fill(std::size_t need) {
    if (end_ - begin_ >= need) return true;
    std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (need > bytes_.size()) bytes_.resize(need);
    while (end_ < need) {
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(bytes_.size() - end_, size_ - offset_));
      if (room == 0) return false;
      const ssize_t got = pread(fd_, bytes_.data() + end_, room, static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      end_ += static_cast<std::size_t>(got);
      offset_ += static_cast<std::uint64_t>(got);
    }
    return true;
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  std::vector<char> bytes_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  Tally current_{};
  bool failed_ = false;
};

}  // namespace

struct TallySorter::File {
  TempFile file;
  std::uint64_t size = 0;
  unsigned level = 0;  ///< rounds of merging its tallies went through
};

TallySorter::TallySorter(const RunSettings& settings, TallyOrder order, std::size_t memory, std::size_t fanIn,
                         std::size_t buffer)
    : settings_(settings), order_(order), memory_(memory), fanIn_(std::max<std::size_t>(fanIn, 2)), buffer_(buffer) {}

TallySorter::~TallySorter() = default;

bool TallySorter::Fail(int error, bool created) {
  if (error_ == 0) {
    error_ = error != 0 ? error : EIO;
    createFailed_ = created;
  }
  return false;
}

bool TallySorter::Add(const Tally& tally) {
  if (error_ != 0) return false;
  held_.push_back(Held{bytes_.size(), tally.text.size(), tally.first, tally.count, tally.within});
  bytes_.append(tally.text);
  if (bytes_.size() + held_.size() * sizeof(Held) < memory_) return true;
  return WriteHeld();
}

void TallySorter::SortHeld() {
  std::sort(held_.begin(), held_.end(), [this](const Held& a, const Held& b) {
    return Before(settings_, order_, Tally{TextOf(a), a.first, a.count, a.within},
                  Tally{TextOf(b), b.first, b.count, b.within});
  });
  if (order_ != TallyOrder::ByText || held_.empty()) return;
  // Sorted by text and then by place, the first of a text is where it came
  // first. Texts that only repeat each other stay apart, in their places.
  std::size_t kept = 0;
  for (std::size_t i = 1; i < held_.size(); ++i) {
    if (TextOf(held_[i]) == TextOf(held_[kept])) {
      held_[kept].count += held_[i].count;
    } else {
      held_[++kept] = held_[i];
    }
  }
  held_.resize(kept + 1);
}

bool TallySorter::WriteHeld() {
  SortHeld();
  auto file = std::make_unique<File>();
  if (!file->file.Create(TempFolder(settings_))) return Fail(errno, true);
  BlockWriter out(file->file.Fd(), buffer_);
  for (const Held& held : held_) PutTally(out, Tally{TextOf(held), held.first, held.count, held.within});
  if (!out.Finish()) return Fail(out.Error(), false);
  file->size = out.Size();
  files_.push_back(std::move(file));
  held_.clear();
  bytes_.clear();
  // Like a counter of base fanIn: fanIn files of one level at the end make
  // one of the next, so few files are open and every tally is merged about
  // log(files) times.
  for (;;) {
    const std::size_t count = files_.size();
    if (count < fanIn_) return true;
    const unsigned level = files_.back()->level;
    for (std::size_t i = count - fanIn_; i < count; ++i) {
      if (files_[i]->level != level) return true;
    }
    if (!MergeRound(count - fanIn_)) return false;
    files_.back()->level = level + 1;
  }
}

bool TallySorter::MergeRound(std::size_t from) {
  auto merged = std::make_unique<File>();
  if (!merged->file.Create(TempFolder(settings_))) return Fail(errno, true);
  BlockWriter out(merged->file.Fd(), buffer_);
  if (!MergeFiles(from, from + fanIn_, [&out](const Tally& tally) { PutTally(out, tally); })) return false;
  if (!out.Finish()) return Fail(out.Error(), false);
  merged->size = out.Size();
  files_.resize(from);
  files_.push_back(std::move(merged));
  return true;
}

// Merges the files [from, to) into take, the tallies of one text combined
// under ByText: their counts added, the earliest place kept.
bool TallySorter::MergeFiles(std::size_t from, std::size_t to, const std::function<void(const Tally&)>& take) {
  std::vector<std::unique_ptr<TallyReader>> readers;
  for (std::size_t i = from; i < to; ++i) {
    readers.push_back(std::make_unique<TallyReader>(files_[i]->file.Fd(), files_[i]->size, buffer_));
  }
  const auto later = [this, &readers](std::size_t a, std::size_t b) {
    return Before(settings_, order_, readers[b]->Current(), readers[a]->Current());
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i]->Next()) heads.push(i);
  }
  std::string pendingText;
  Tally pending{};
  bool holding = false;
  while (!heads.empty()) {
    const std::size_t i = heads.top();
    heads.pop();
    const Tally& tally = readers[i]->Current();
    if (order_ == TallyOrder::ByText && holding && tally.text == pendingText) {
      pending.count += tally.count;
      pending.first = std::min(pending.first, tally.first);
    } else {
      if (holding) take(Tally{pendingText, pending.first, pending.count, pending.within});
      pendingText.assign(tally.text);
      pending = tally;
      holding = true;
    }
    if (readers[i]->Next()) heads.push(i);
  }
  if (holding) take(Tally{pendingText, pending.first, pending.count, pending.within});
  for (const auto& reader : readers) {
    if (reader->Failed()) return Fail(EIO, false);
  }
  return true;
}

bool TallySorter::Finish(const std::function<void(const Tally&)>& take) {
  if (error_ != 0) return false;
  if (files_.empty()) {
    SortHeld();
    for (const Held& held : held_) take(Tally{TextOf(held), held.first, held.count, held.within});
    held_.clear();
    bytes_.clear();
    return true;
  }
  if (!held_.empty() && !WriteHeld()) return false;
  // The smallest files lie at the end: rounds of them until a last round takes all.
  while (files_.size() > fanIn_) {
    if (!MergeRound(files_.size() - fanIn_)) return false;
  }
  const bool merged = MergeFiles(0, files_.size(), take);
  files_.clear();
  return merged;
}
