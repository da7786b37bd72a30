/*
 * Cuts an input into pieces at line starts and parts lines by key range, so that separate runs can
 * each do a share of one sort. Byte bounds parsed from text are moved to line starts, and the
 * bytes between them are read into a buffer of the line store. Splitters drawn from a list of
 * lines then decide which range's file a line goes to. HoldListLines has to run before RangeOf and
 * with the same settings: without splitters every line falls into range 0. Figures pass from step
 * to step as small text files of names and numbers.
 */
#include "runs/cluster_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/settings.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"

namespace {

// What a spread run cannot carry out with the bytes of one machine, by the
// message that names it. The key ranges are sorted by separate runs: order
// that depends on more than the two lines compared (the distribution's
// buckets, the numeric block in input order, line numbers of a range, a
// second pass over the whole result) cannot be spread that way.
constexpr char RefuseUnsorted[] = "eine Ausgabe ohne Sortierung (-x, -n, -N, -J, -r)";
constexpr char RefuseNumeric[] = "die numerische Sortierung (-b, -B)";
// The bytes above 0x7F are written as hex escapes. Such an escape takes in every hex digit behind
// it, so a letter from a to f or a digit must not follow one directly; split the literal there.
constexpr char RefuseCase[] = "die Sortierung ohne Gro\xE1/Kleinschreibung (-g)";
constexpr char RefuseShortKey[] = "ein Sortierschl\x81ssel k\x81rzer als sieben Zeichen (-c, -C, -Z)";
constexpr char RefuseRange[] = "ein Sortierbereich (-f, -l)";
constexpr char RefuseCharacter[] = "das Entfernen oder Ersetzen eines Zeichens (-s, -S)";
constexpr char RefuseContained[] = "das L\x94schen enthaltener Zeilen (-u)";
constexpr char RefuseSecondPass[] = "der zweite Sortierdurchlauf (-I, -Y)";
constexpr char RefuseRecords[] = "Datens\x84tze fester L\x84nge (-Z)";
constexpr char RefuseShown[] = "das Anzeigen gel\x94schter Zeilen (-w)";
constexpr char RefuseNextLine[] = "das Speichern der folgenden Zeile (-W+)";

// Files of key ranges are written through buffers of this size.
constexpr std::size_t RangeBufferSize = 1 << 16;
// The bytes read to find where a line starts.
constexpr std::size_t ScanSize = 1 << 16;

// Moves at behind the number on success and leaves it alone otherwise. A sign, a leading blank or
// a value beyond 64 bits makes it fail, since from_chars accepts none of them here.
bool ReadNumber(const char*& at, const char* end, std::uint64_t* value) {
  const auto result = std::from_chars(at, end, *value);
  if (result.ec != std::errc{} || result.ptr == at) return false;
  at = result.ptr;
  return true;
}

// Reads exactly count bytes or fails. pread may return fewer bytes than asked for, hence the loop.
bool ReadAt(int fd, char* to, std::size_t count, std::uint64_t at) {
  while (count > 0) {
    const ssize_t got = pread(fd, to, count, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The end of the file sets no errno; without this the caller would report a stale one.
      if (got == 0) errno = EIO;
      return false;
    }
    to += got;
    count -= static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

// The checks run in this order and the first that holds gives the message, so one cause is named
// even when several apply: with IgnoreCase and RemoveChar both set it is RefuseCase.
const char* SpreadRefusal(const RunSettings& settings) {
  if (!settings.Has(SortEnabled) || settings.Has(Reverse)) return RefuseUnsorted;
  if (settings.Has(NumericSort | NumericDeleteOther)) return RefuseNumeric;
  if (settings.Has(IgnoreCase)) return RefuseCase;
  if (settings.Has(FixedRecords)) return RefuseRecords;
  if (DistributionDecides(settings)) return RefuseShortKey;
  if (settings.Has(RangeSet) || settings.rangeFirst > 0 || settings.rangeLast > 0) return RefuseRange;
  if (settings.Has(RemoveChar | ReplaceChar)) return RefuseCharacter;
  if (settings.Has(DeleteContained)) return RefuseContained;
  if (settings.Has(IgnoreStringsSecond) || settings.HasKeyOrFilter(PatternKeySecond)) return RefuseSecondPass;
  if (settings.Has(ShowDeleted)) return RefuseShown;
  if (settings.HasKeyOrFilter(AlsoNextLine)) return RefuseNextLine;
  return nullptr;
}

// Both colons are stepped over within the conditions, and the third number must end the text:
// "0:100:200" is taken, "0:100:200 " is not. FROM equal to TO is a valid, empty piece. On false,
// bounds may already hold some of the numbers.
bool ReadPieceBounds(const std::string& text, PieceBounds* bounds) {
  const char* at = text.data();
  const char* end = at + text.size();
  std::uint64_t file = 0;
  if (!ReadNumber(at, end, &file) || at == end || *at++ != ':') return false;
  if (!ReadNumber(at, end, &bounds->from) || at == end || *at++ != ':') return false;
  if (!ReadNumber(at, end, &bounds->to) || at != end) return false;
  if (file > INT32_MAX || bounds->from > bounds->to) return false;
  bounds->file = static_cast<std::int32_t>(file);
  return true;
}

// Pieces that share a bound share the line start found for it, so no line is lost or read twice
// between them. In the six bytes "ab\r\ncd", at 1, 3 and 4 all give 4, and at 5 gives 6, the size,
// as no further line starts.
bool LineStartFrom(int fd, std::uint64_t at, std::uint64_t size, std::uint64_t* start) {
  if (at == 0 || at >= size) {
    *start = std::min(at, size);
    return true;
  }
  // The line end that a line starting at or behind at follows: the first
  // LF or CR from the byte before at on; a CR followed by LF ends behind it.
  char buffer[ScanSize + 1];
  // One byte early, so that a line end just before at makes at itself the start.
  std::uint64_t from = at - 1;
  while (from < size) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(ScanSize, size - from));
    if (!ReadAt(fd, buffer, count, from)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (buffer[i] != '\n' && buffer[i] != '\r') continue;
      std::uint64_t next = from + i + 1;
      if (buffer[i] == '\r' && next < size) {
        char after = '\0';
        // The LF of a CR LF may lie beyond the block just read; it is then fetched by itself, or
        // the next line would seem to start at the LF.
        if (i + 1 < count) {
          after = buffer[i + 1];
        } else if (!ReadAt(fd, &after, 1, next)) {
          return false;
        }
        if (after == '\n') ++next;
      }
      *start = next;
      return true;
    }
    from += count;
  }
  *start = size;
  return true;
}

bool ReadPiece(LineStore& store, const char* path, const PieceBounds& bounds, char** bytes, std::size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const off_t fileSize = lseek(fd, 0, SEEK_END);
  if (fileSize < 0) return false;
  const auto total = static_cast<std::uint64_t>(fileSize);
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  // Bounds behind the end of the file are drawn back to its size. Two bounds inside the same line
  // lead to the same start, which gives an empty piece: the line belongs to the piece its first
  // byte lies in.
  if (!LineStartFrom(fd, bounds.from, total, &from) || !LineStartFrom(fd, bounds.to, total, &to)) return false;
  *size = static_cast<std::size_t>(to > from ? to - from : 0);
  *bytes = AllocateFileBuffer(store, *size + TextSlack);
  if (*bytes == nullptr) {
    errno = ENOMEM;
    return false;
  }
  std::memset(*bytes + *size, 0, TextSlack);
  return *size == 0 || ReadAt(fd, *bytes, *size, from);
}

namespace {

// Whole keys compared as strcmp compares them: then the first eight bytes
// of two keys, as numbers, order them unless they are equal.
bool KeysCompareAsBytes(const RunSettings& settings) {
  // KeyPrefix must agree with LineOrder wherever this holds; otherwise RangeOf would send lines to
  // the wrong range.
  return settings.Has(WholeLineKey) && !settings.Has(IgnoreCase | FixedRecords);
}

// The first eight bytes of key, the first one highest, zeros behind its end.
std::uint64_t KeyPrefix(const char* key) {
  // "ab" becomes 0x6162000000000000. The zeros put a short key before any longer one it begins, as
  // strcmp does, and the bytes are taken unsigned for the same reason.
  std::uint64_t prefix = 0;
  int taken = 0;
  for (; taken < 8 && key[taken] != '\0'; ++taken) prefix = prefix << 8 | static_cast<unsigned char>(key[taken]);
  // An empty key is handled apart because shifting a 64-bit number by 64 is undefined.
  return taken == 0 ? 0 : prefix << (8 * (8 - taken));
}

}  // namespace

// The length of a pipe is not known beforehand, so the input is gathered in a string first and
// then copied; until the return it is in memory twice.
bool ReadStandardInput(LineStore& store, char** bytes, std::size_t* size) {
  std::string read;
  char block[ScanSize];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    read.append(block, static_cast<std::size_t>(got));
  }
  *size = read.size();
  *bytes = AllocateFileBuffer(store, *size + TextSlack);
  if (*bytes == nullptr) {
    errno = ENOMEM;
    return false;
  }
  std::memcpy(*bytes, read.data(), *size);
  std::memset(*bytes + *size, 0, TextSlack);
  return true;
}

// Sorts pointers, so the list itself keeps its order. Ten lines and a count of 4 give three
// splitters, the sorted lines at 10/4, 20/4 and 30/4, that is 2, 5 and 7. Two lines and a count of
// 4 both become splitters, which makes three ranges, so callers must go by Count() and not by the
// count they asked for. An empty list leaves a single range.
void KeyRanges::HoldListLines(const RunSettings& settings, const LineList& list, std::size_t count) {
  std::vector<const LineNode*> lines;
  for (const LineNode* line = list.first; line != nullptr; line = line->next) lines.push_back(line);
  std::stable_sort(lines.begin(), lines.end(),
                   [&settings](const LineNode* a, const LineNode* b) { return LineOrder(settings, a, b) < 0; });
  splitters_.clear();
  const std::size_t n = lines.size();
  const std::size_t splitters = count > 0 && count - 1 < n ? count - 1 : n;
  for (std::size_t j = 1; j <= splitters; ++j) {
    splitters_.push_back(std::make_unique<HeldLine>());
    splitters_.back()->Hold(settings, lines[splitters == n ? j - 1 : n * j / (splitters + 1)]);
  }
  // Left empty where keys are not compared as bytes, which tells RangeOf to use LineOrder
  // throughout.
  prefixes_.clear();
  if (KeysCompareAsBytes(settings))
    for (const std::unique_ptr<HeldLine>& splitter : splitters_) prefixes_.push_back(KeyPrefix(splitter->Line()->key));
}

// With splitters c and f, a line of key c comes before f but not before c, and goes to range 1.
// Between two equal splitters the range stays empty, since a line equal to both passes both.
std::size_t KeyRanges::RangeOf(const RunSettings& settings, const LineNode* line) const {
  // The first splitter the line comes before; a line equal to a splitter
  // belongs to the range behind it.
  std::size_t low = 0;
  std::size_t high = splitters_.size();
  const bool byPrefix = !prefixes_.empty();
  const std::uint64_t prefix = byPrefix ? KeyPrefix(line->key) : 0;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    // Differing prefixes settle the order without a look at the splitter's line; equal ones, as of
    // long keys with the same first eight bytes, need the full comparison.
    const bool before = byPrefix && prefix != prefixes_[mid] ? prefix < prefixes_[mid]
                                                             : LineOrder(settings, line, splitters_[mid]->Line()) < 0;
    if (before) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

namespace {

// One key range's file, written through a buffer of its own: a piece's
// lines go to many files, one short line at a time.
class RangeFile {
 public:
  // Takes over fd and closes it. What is still buffered reaches the file through Close, not
  // through the destructor.
  explicit RangeFile(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(RangeBufferSize)) {}
  RangeFile(const RangeFile&) = delete;
  RangeFile& operator=(const RangeFile&) = delete;
  ~RangeFile() {
    if (fd_ >= 0) close(fd_);
  }

  // The text and a line feed; a failed write is kept for Close.
  void Put(const char* text, std::size_t length) {
    if (used_ + length + 1 > RangeBufferSize) {
      Flush();
      // A text of 65535 bytes still fits with its line feed; a longer one goes straight to the
      // file, behind the lines just flushed, so the order holds.
      if (length + 1 > RangeBufferSize) {
        Write(text, length);
        Write("\n", 1);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, text, length);
    buffer_[used_ + length] = '\n';
    used_ += length + 1;
  }

  // False with errno set when any write or the close failed.
  bool Close() {
    Flush();
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the descriptor a second
    // time.
    fd_ = -1;
    // An earlier write error is kept, as it is the cause.
    if (close(fd) != 0 && error_ == 0) error_ = errno;
    errno = error_;
    return error_ == 0;
  }

 private:
  void Flush() {
    Write(buffer_.get(), used_);
    used_ = 0;
  }

  // After the first error nothing more is written; later lines are dropped and Close reports the
  // failure.
  void Write(const char* bytes, std::size_t count) {
    while (count > 0 && error_ == 0) {
      const ssize_t written = write(fd_, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : EIO;
        return;
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace

bool WriteKeyRangeFiles(const RunSettings& settings, const LineList& lines, const std::string& prefix,
                        const KeyRanges& ranges, std::vector<std::uint64_t>* outputBytes) {
  outputBytes->assign(ranges.Count(), 0);
  // The range files end each line with one line feed, but the sizes count the line end of the
  // output: "abc" takes 4 bytes in its file and counts 5 where that line end is CR LF.
  const std::size_t lineEnd = std::strlen(settings.lineEnd);
  std::vector<std::unique_ptr<RangeFile>> files;
  for (std::size_t j = 0; j < ranges.Count(); ++j) {
    // All range files are open at once, each with a buffer of 64 KiB, so the number of ranges is
    // bound by the descriptors a process may hold.
    const int fd = open((prefix + "." + std::to_string(j)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    files.push_back(std::make_unique<RangeFile>(fd));
  }
  for (const LineNode* line = lines.first; line != nullptr; line = line->next) {
    const std::size_t range = ranges.RangeOf(settings, line);
    const std::size_t length = std::strlen(line->text);
    files[range]->Put(line->text, length);
    (*outputBytes)[range] += length + lineEnd;
  }
  bool written = true;
  int error = 0;
  for (const std::unique_ptr<RangeFile>& file : files) {
    // Every file is closed even after a failure, and the first errno is put aside because the next
    // Close overwrites it.
    if (!file->Close() && written) {
      written = false;
      error = errno;
    }
  }
  errno = error;
  return written;
}

bool WriteRangeSizes(const std::string& path, std::uint64_t blankBytes, const std::vector<std::uint64_t>& outputBytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "blank " << blankBytes << "\n";
  for (const std::uint64_t bytes : outputBytes) out << "range " << bytes << "\n";
  // Closing flushes the stream, so a full disk may show up only here; the state is tested
  // afterwards for that reason.
  out.close();
  if (!out) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

// stored is not taken from run and stays 0 until the caller sets it.
StepCounts CountsOfRun(const RunData& run) {
  StepCounts counts;
  counts.lines = run.counters.lineCount;
  counts.headers = run.figures.headerTotal;
  counts.empty = run.counters.emptyLineCount;
  counts.deleted = run.counters.deletedCount;
  counts.moved = run.counters.movedCount;
  return counts;
}

bool WriteStepCounts(const std::string& path, const StepCounts& counts) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // AddStepCounts finds the fields by these names and expects all six; a field added here must be
  // added there, with its count.
  out << "lines " << counts.lines << "\nheaders " << counts.headers << "\nempty " << counts.empty << "\nstored "
      << counts.stored << "\ndeleted " << counts.deleted << "\nmoved " << counts.moved << "\n";
  out.close();
  if (!out) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

// Adds each value as it is read, so sum may already be partly raised when this returns false.
bool AddStepCounts(const std::string& path, StepCounts* sum) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string name;
  std::int64_t value = 0;
  int read = 0;
  while (in >> name >> value) {
    std::int64_t* field = name == "lines"     ? &sum->lines
                          : name == "headers" ? &sum->headers
                          : name == "empty"   ? &sum->empty
                          : name == "stored"  ? &sum->stored
                          : name == "deleted" ? &sum->deleted
                          : name == "moved"   ? &sum->moved
                                              : nullptr;
    if (field == nullptr) return false;
    *field += value;
    ++read;
  }
  // A file cut short, or one with a value that is not a number, ends the loop early and falls
  // short of six.
  return read == 6;
}
