#include "runs/run_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

#include "sort/line_key.h"

namespace {

// Every line of a run starts with its text's length and where its key
// starts, each a number of seven bits a byte, the high bit set on all but
// the last byte: a short line costs two bytes of head. The key's place is
// its offset in the text plus 1, or 0 for a key of its own (in a sort
// copy), whose length then follows and whose bytes follow the text. A
// ranked run has one byte of rank behind these numbers. Text and key each
// end in a NUL, so a line read back is one as in the store.
constexpr std::size_t MaxHead = 3 * 10 + 1;

// A run read only once gives its bytes back to the file system in steps
// of at least this size.
constexpr std::uint64_t ReleaseStep = std::uint64_t{1} << 20;

bool Within(const char* at, const char* from, const char* to) {
  return !std::less<const char*>()(at, from) && !std::less<const char*>()(to, at);
}

}  // namespace

BlockWriter::BlockWriter(int fd, std::size_t bufferSize, std::int64_t at)
    : fd_(fd),
      at_(at),
      buffer_(new char[std::max(bufferSize, MinimumBuffer)]),
      capacity_(std::max(bufferSize, MinimumBuffer)) {}

std::size_t EncodeLine(const RunSettings& settings, const LineNode* line, std::string* bytes, bool ranked,
                       unsigned rank) {
  const std::size_t textLength = TextLength(settings, line);
  const bool inText = Within(line->key, line->text, line->text + textLength);
  const std::size_t keyLength = inText ? 0 : std::strlen(line->key);
  char head[MaxHead];
  char* end = PutNumber(head, textLength);
  end = PutNumber(end, inText ? static_cast<std::uint64_t>(line->key - line->text) + 1 : 0);
  if (!inText) end = PutNumber(end, keyLength);
  if (ranked) *end++ = static_cast<char>(rank);
  bytes->append(head, static_cast<std::size_t>(end - head));
  bytes->append(line->text, textLength);
  bytes->push_back('\0');
  if (!inText) bytes->append(line->key, keyLength + 1);
  return textLength;
}

void RunWriter::Put(const LineNode* line, unsigned rank) {
  const std::size_t textLength = TextLength(settings_, line);
  const bool inText = Within(line->key, line->text, line->text + textLength);
  const std::size_t keyLength = inText ? 0 : std::strlen(line->key);
  const std::uint64_t keyPlace = inText ? static_cast<std::uint64_t>(line->key - line->text) + 1 : 0;
  ++lines_;
  // Most lines fit the buffer whole and are put there in one go.
  if (inText) {
    if (char* room = out_.Room(MaxHead + 1 + textLength + 1)) {
      char* end = PutNumber(PutNumber(room, textLength), keyPlace);
      if (ranked_) *end++ = static_cast<char>(rank);
      std::memcpy(end, line->text, textLength);
      end[textLength] = '\0';
      out_.Commit(static_cast<std::size_t>(end + textLength + 1 - room));
      return;
    }
  }
  char head[MaxHead];
  char* end = PutNumber(head, textLength);
  end = PutNumber(end, keyPlace);
  if (!inText) end = PutNumber(end, keyLength);
  if (ranked_) *end++ = static_cast<char>(rank);
  out_.Put(head, static_cast<std::size_t>(end - head));
  out_.Put(line->text, textLength);
  out_.Put("", 1);
  if (!inText) out_.Put(line->key, keyLength + 1);
}

void BlockWriter::Put(const void* bytes, std::size_t count) {
  if (failed_) return;
  const auto* from = static_cast<const char*>(bytes);
  // A piece as large as the buffer goes out without being copied into it.
  if (count >= capacity_) {
    Flush();
    WriteOut(from, count);
    return;
  }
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

void BlockWriter::Flush() {
  WriteOut(buffer_.get(), used_);
  used_ = 0;
}

void BlockWriter::WriteOut(const char* at, std::size_t left) {
  while (left > 0 && !failed_) {
    const ssize_t written = at_ < 0
                                ? write(fd_, at, left)
                                : pwrite(fd_, at, left, static_cast<off_t>(at_ + static_cast<std::int64_t>(written_)));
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
}

bool BlockWriter::Finish() {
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

RunReader::RunReader(int fd, std::uint64_t start, std::uint64_t end, std::size_t bufferSize, bool ranked, bool release)
    : fd_(fd),
      size_(end),
      offset_(start),
      release_(release),
      released_(start),
      buffer_(ReadingBuffer(std::max(bufferSize, MinimumBuffer))),
      capacity_(std::max(bufferSize, MinimumBuffer)),
      ranked_(ranked) {}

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
  if (release_ && (offset_ - released_ >= ReleaseStep || offset_ == size_)) Release();
  return true;
}

void RunReader::Release() {
  // Only the bytes of this run go: the bytes around it may belong to the
  // runs of other key ranges in the same file. A file system that cannot
  // punch holes keeps them until the file is closed.
#if defined(FALLOC_FL_PUNCH_HOLE)
  if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(released_),
                static_cast<off_t>(offset_ - released_)) != 0) {
    release_ = false;
  }
#else
  release_ = false;
#endif
  released_ = offset_;
}

const LineNode* RunReader::Next() {
  if (failed_) return nullptr;
  if (begin_ == end_ && offset_ == size_) return nullptr;
  // The head is read from what the buffer holds, filled first with as much
  // as the longest head when the run has that much left.
  const std::uint64_t left = (end_ - begin_) + (size_ - offset_);
  Fill(static_cast<std::size_t>(std::min<std::uint64_t>(MaxHead, left)));
  const char* at = buffer_.get() + begin_;
  const char* end = buffer_.get() + end_;
  std::uint64_t textLength = 0;
  std::uint64_t keyPlace = 0;
  std::uint64_t keyLength = 0;
  at = GetNumber(at, end, &textLength);
  if (at != nullptr) at = GetNumber(at, end, &keyPlace);
  if (at != nullptr && keyPlace == 0) at = GetNumber(at, end, &keyLength);
  if (at == nullptr || (keyPlace > 0 && keyPlace - 1 > textLength) || (ranked_ && at == end)) {
    failed_ = true;
    return nullptr;
  }
  if (ranked_) line_.rank = static_cast<unsigned char>(*at++);
  const auto headLength = static_cast<std::size_t>(at - (buffer_.get() + begin_));
  const std::size_t keyBytes = keyPlace == 0 ? static_cast<std::size_t>(keyLength) + 1 : 0;
  const std::size_t length = headLength + static_cast<std::size_t>(textLength) + 1 + keyBytes;
  if (!Fill(length)) {
    failed_ = true;
    return nullptr;
  }
  char* text = buffer_.get() + begin_ + headLength;
  line_.node.text = text;
  line_.node.key = keyPlace == 0 ? text + textLength + 1 : text + (keyPlace - 1);
  begin_ += length;
  return &line_.node;
}

char* ReadStoredLine(char* at, const char* end, StoredLine* line) {
  std::uint64_t textLength = 0;
  std::uint64_t keyPlace = 0;
  std::uint64_t keyLength = 0;
  const char* head = GetNumber(at, end, &textLength);
  if (head != nullptr) head = GetNumber(head, end, &keyPlace);
  if (head != nullptr && keyPlace == 0) head = GetNumber(head, end, &keyLength);
  if (head == nullptr || (keyPlace > 0 && keyPlace - 1 > textLength)) return nullptr;
  char* text = at + (head - at);
  const std::uint64_t keyBytes = keyPlace == 0 ? keyLength + 1 : 0;
  const auto left = static_cast<std::uint64_t>(end - text);
  if (textLength + 1 > left || textLength + 1 + keyBytes > left) return nullptr;
  line->text = text;
  line->key = keyPlace == 0 ? text + textLength + 1 : text + (keyPlace - 1);
  return text + textLength + 1 + keyBytes;
}
