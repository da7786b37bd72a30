#include "runs/run_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

#include "sort/line_key.h"

namespace {

// Every line of a run starts with this head. A key outside the text (in a
// sort copy) is stored behind the text, and keyFrom is KeyApart.
struct RecordHead {
  std::uint32_t textLength;
  std::uint32_t keyFrom;
  std::uint32_t keyLength;
};
constexpr std::uint32_t KeyApart = UINT32_MAX;

// A buffer is at least this large, so even a small budget reads and
// writes whole lines in few calls.
constexpr std::size_t MinimumBuffer = 4096;

bool Within(const char* at, const char* from, const char* to) {
  return !std::less<const char*>()(at, from) && !std::less<const char*>()(to, at);
}

}  // namespace

RunWriter::RunWriter(int fd, std::size_t bufferSize)
    : fd_(fd), buffer_(new char[std::max(bufferSize, MinimumBuffer)]), capacity_(std::max(bufferSize, MinimumBuffer)) {}

void RunWriter::Take(const LineNode* line) {
  RecordHead head{};
  const std::size_t textLength = TextLength(line);
  head.textLength = static_cast<std::uint32_t>(textLength);
  const bool inText = Within(line->key, line->text, line->text + textLength);
  const std::size_t keyLength = inText ? 0 : std::strlen(line->key);
  head.keyFrom = inText ? static_cast<std::uint32_t>(line->key - line->text) : KeyApart;
  head.keyLength = static_cast<std::uint32_t>(keyLength);
  Put(&head, sizeof head);
  Put(line->text, textLength);
  Put("", 1);
  if (!inText) Put(line->key, keyLength + 1);
}

void RunWriter::Put(const void* bytes, std::size_t count) {
  if (failed_) return;
  const auto* from = static_cast<const char*>(bytes);
  while (count > 0) {
    if (used_ == capacity_) {
      Flush();
      if (failed_) return;
    }
    const std::size_t piece = std::min(count, capacity_ - used_);
    std::memcpy(buffer_.get() + used_, from, piece);
    used_ += piece;
    from += piece;
    count -= piece;
  }
}

void RunWriter::Flush() {
  const char* at = buffer_.get();
  std::size_t left = used_;
  while (left > 0 && !failed_) {
    const ssize_t written = write(fd_, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      // A write of nothing is a full disk too.
      error_ = written < 0 ? errno : ENOSPC;
      break;
    }
    at += written;
    left -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
  used_ = 0;
}

bool RunWriter::Finish() {
  if (!failed_) Flush();
  return !failed_;
}

namespace {

// A reading buffer keeps TextSlack zero bytes behind its capacity, so the
// text of its last line may be read in whole pieces as any text of the store.
std::unique_ptr<char[]> ReadingBuffer(std::size_t capacity) {
  std::unique_ptr<char[]> buffer(new char[capacity + TextSlack]);
  std::memset(buffer.get() + capacity, 0, TextSlack);
  return buffer;
}

}  // namespace

RunReader::RunReader(int fd, std::uint64_t size, std::size_t bufferSize)
    : fd_(fd),
      size_(size),
      buffer_(ReadingBuffer(std::max(bufferSize, MinimumBuffer))),
      capacity_(std::max(bufferSize, MinimumBuffer)) {}

// Makes need bytes from begin_ on lie in the buffer, moving what is left
// to its front and growing it when need is larger than the buffer.
bool RunReader::Fill(std::size_t need) {
  if (end_ - begin_ >= need) return true;
  if (need > capacity_) {
    std::unique_ptr<char[]> grown = ReadingBuffer(need);
    std::memcpy(grown.get(), buffer_.get() + begin_, end_ - begin_);
    buffer_ = std::move(grown);
    capacity_ = need;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  }
  end_ -= begin_;
  begin_ = 0;
  while (end_ < need) {
    const std::uint64_t left = size_ - offset_;
    if (left == 0) return false;
    const std::size_t room = std::min<std::uint64_t>(capacity_ - end_, left);
    const ssize_t got = pread(fd_, buffer_.get() + end_, room, static_cast<off_t>(offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    end_ += static_cast<std::size_t>(got);
    offset_ += static_cast<std::uint64_t>(got);
  }
  return true;
}

const LineNode* RunReader::Next() {
  if (failed_) return nullptr;
  if (begin_ == end_ && offset_ == size_) return nullptr;
  RecordHead head{};
  if (!Fill(sizeof head)) {
    failed_ = true;
    return nullptr;
  }
  std::memcpy(&head, buffer_.get() + begin_, sizeof head);
  const std::size_t keyBytes = head.keyFrom == KeyApart ? std::size_t{head.keyLength} + 1 : 0;
  const std::size_t length = sizeof head + head.textLength + 1 + keyBytes;
  if (!Fill(length)) {
    failed_ = true;
    return nullptr;
  }
  char* text = buffer_.get() + begin_ + sizeof head;
  line_.text = text;
  line_.key = head.keyFrom == KeyApart ? text + head.textLength + 1 : text + head.keyFrom;
  begin_ += length;
  return &line_;
}
