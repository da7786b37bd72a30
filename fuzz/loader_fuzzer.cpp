// Fuzzes the loader: the case's first bytes choose the switches (records with
// their lengths, trimming, a range, header skips, a join of two files, a sort
// column, a collation table, and for the stages after loading a character
// step, numeric or descending order, reversal, line ends), the rest are the
// input bytes, loaded from memory. The loaded list is checked against the
// loading rules, read independently; then its keys are compared, moved,
// edited and sorted, and the list is written to a file in memory, each step
// checked, with everything behind each file's last record closed to reads.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_input.h"
#include "core/line_store.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "edit/char_replace.h"
#include "edit/deletion.h"
#include "fuzz_support.h"
#include "load/loader.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "sort/block_sort.h"
#include "sort/bucket_sort.h"
#include "sort/collation.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"

namespace {

using lirkfuzz::Check;
using lirkfuzz::Visible;

// A kept line holds at most this many characters.
constexpr std::size_t MaxLineLength = 8191;

// Bytes of the case that choose the switches; the rest is input.
struct Choice {
  std::uint8_t flags;         // which switches are given, bits below
  std::uint8_t recordLength;  // -Z: 1 + its low six bits
  std::uint8_t keyLength;     // -Z: key length
  std::uint8_t first;         // -f
  std::uint8_t last;          // -l: its distance from the start
  std::uint8_t headers;       // -h: three bits each; -O: the top two
  std::uint8_t column;        // -c: column and key length
  std::uint8_t more;          // table (two bits) and further switches
  std::uint8_t pattern[2];    // key pattern and string to ignore
  std::uint8_t split;         // where the first of two files ends
  std::uint8_t sort;          // order switches and how the block sort names its lines
};
constexpr std::size_t ChoiceBytes = sizeof(Choice);

// Bits of Choice::flags.
enum : std::uint8_t {
  UseRecords = 0x01,
  UseTrim = 0x02,
  UseRange = 0x04,
  UseHeaders = 0x08,
  UseJoin = 0x10,
  UseColumn = 0x20,
  UseByteOrder = 0x40,
  UseNoSort = 0x80,
};
// Bits of Choice::sort.
enum : std::uint8_t {
  // Sort arrays of node numbers, which otherwise only blocks of millions of lines take.
  UseNodeNumbers = 0x01,
  UseDescending = 0x02,
  UseReverse = 0x04,
  UseLastFirst = 0x08,  // -l before -f
};

// Bits of Choice::more.
enum : std::uint8_t {
  TableBits = 0x03,
  UseDeleteEmpty = 0x04,
  UseIgnoreCase = 0x08,
  UseIgnoreString = 0x10,
  UseReplace = 0x20,
  UseRemove = 0x40,
  UseNumeric = 0x80,
};

// The collation tables a case may choose, each beside a program path of its own.
const char* const Tables[] = {
    nullptr,
    "\x84 ae\n\x94 oe\n\x81 ue\n\xE1 ss\n\x8E Ae\n",
    "a b\nt TT\n\x84 a\n",
    "\x84 aaa\nx yyy\n \x01\x02\x03\n\xFF\t\n",
};

std::vector<std::string> Arguments(const Choice& c) {
  std::vector<std::string> args{"lirk"};
  char value[64];
  if ((c.sort & UseDescending) != 0) args.emplace_back("-d");
  if ((c.more & UseNumeric) != 0) args.emplace_back("-b");
  if ((c.more & UseDeleteEmpty) != 0) args.emplace_back("-e");
  if ((c.flags & UseNoSort) != 0) args.emplace_back("-x");
  if ((c.flags & UseTrim) != 0) args.emplace_back("-t");
  if ((c.flags & UseByteOrder) != 0) args.emplace_back("-X");
  if ((c.more & UseIgnoreCase) != 0) args.emplace_back("-g");
  if ((c.flags & UseRecords) != 0) {
    std::snprintf(value, sizeof value, "-Z%d,%d", 1 + (c.recordLength & 63), c.keyLength % 70);
    args.emplace_back(value);
  }
  if ((c.flags & UseColumn) != 0) {
    std::snprintf(value, sizeof value, "-c%d,%d", 1 + (c.column & 31), c.column >> 5);
    args.emplace_back(value);
  }
  if ((c.flags & UseRange) != 0) {
    // The bounds depend on their order: a start behind the end changes places with it.
    // The end lies near the start, where their order and distance matter
    // most: four lines before it to four behind it, or none.
    const int firstLine = c.first % 12;
    const int distance = c.last % 10;
    const int lastLine = distance < 9 ? firstLine + distance - 4 : 0;
    const std::string first = firstLine > 0 ? "-f" + std::to_string(firstLine) : "";
    const std::string last = lastLine > 0 ? "-l" + std::to_string(lastLine) : "";
    const bool lastFirst = (c.sort & UseLastFirst) != 0;
    for (const std::string& bound : {lastFirst ? last : first, lastFirst ? first : last}) {
      if (!bound.empty()) args.push_back(bound);
    }
  }
  if ((c.flags & UseHeaders) != 0) {
    std::snprintf(value, sizeof value, "-h%d,%d", c.headers & 7, (c.headers >> 3) & 7);
    args.emplace_back(value);
  }
  if ((c.flags & UseJoin) != 0) args.emplace_back("-j2");
  static const char* const LineEnds[] = {nullptr, "-Od", "-OM", "-Ou"};
  if (LineEnds[c.headers >> 6] != nullptr) args.emplace_back(LineEnds[c.headers >> 6]);
  // The character step takes the pattern's bytes: -S replaces the first by
  // the second, -s removes the first; the later switch wins.
  const char edited[] = {static_cast<char>(c.pattern[0] != 0 ? c.pattern[0] : 'a'),
                         static_cast<char>(c.pattern[1] != 0 ? c.pattern[1] : 'b'), '\0'};
  if ((c.more & UseReplace) != 0) args.push_back(std::string("-S") + edited);
  if ((c.more & UseRemove) != 0) args.push_back(std::string("-s") + edited[0]);
  if ((c.more & UseIgnoreString) != 0) {
    std::string text = "-i";
    for (std::uint8_t b : c.pattern) text += static_cast<char>(b == 0 || b == '@' ? 'x' : b);
    args.push_back(text);
  }
  // Last: every switch after it that needs sorting would be contradictory.
  if ((c.sort & UseReverse) != 0) args.emplace_back("-r");
  return args;
}

// One line the rules store, with the file it came from.
struct ModelLine {
  std::string text;
  bool inRange;
  std::size_t file;
  std::size_t offset;  // records: where the record starts in its file
};

struct Model {
  std::vector<ModelLine> lines;
  std::int64_t lineCount = 0;
  std::int64_t fileLineCount = 0;
  std::int64_t emptyLineCount = 0;
  std::int64_t headerTotal = 0;  // header lines really skipped
  long rangeBefore = -1;         // index of the line, -1: none
  long rangeEnd = -1;
};

// The loading rules, read from the settings the parser left.
class ModelLoader {
 public:
  ModelLoader(const RunSettings& settings, Model& model) : settings_(settings), m_(model) {}

  void File(std::string_view bytes, std::size_t file) {
    m_.fileLineCount = 0;
    if (bytes.empty()) return;
    headers_ = m_.lines.empty() ? settings_.skipFirst : settings_.skipOthers;
    file_ = file;
    if (settings_.Has(FixedRecords)) {
      const auto length = static_cast<std::size_t>(settings_.recordLength);
      for (std::size_t at = 0; at + length <= bytes.size(); at += length) {
        if (Header()) continue;
        Store(std::string(bytes.substr(at, length)), true, at);
      }
      return;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t end = i;
      while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
      std::size_t next = end;
      if (end < bytes.size())
        next = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? end + 2 : end + 1;
      Line(bytes.substr(i, end - i));
      i = next;
    }
  }

 private:
  bool InRange() const {
    if (!settings_.Has(RangeSet)) return true;
    const std::int64_t number = m_.lineCount + 1;
    return (settings_.rangeFirst == 0 || m_.rangeBefore >= 0) && m_.rangeEnd < 0 && number != settings_.rangeLast;
  }

  bool Header() {
    if (headers_ <= 0) return false;
    --headers_;
    ++m_.headerTotal;
    ++m_.fileLineCount;
    ++m_.lineCount;
    return true;
  }

  void Line(std::string_view line) {
    const bool inRange = InRange();
    if (Header()) return;
    if (settings_.Has(TrimTrailing) && inRange) {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    }
    if (line.size() >= MaxLineLength) line = line.substr(0, MaxLineLength);
    if ((line.empty() || line[0] == '\0') && settings_.Has(SortEnabled | DeleteEmpty) && inRange) {
      ++m_.emptyLineCount;
      ++m_.fileLineCount;
      ++m_.lineCount;
      return;
    }
    Store(std::string(line.substr(0, line.find('\0'))), inRange, 0);
  }

  void Store(std::string text, bool inRange, std::size_t offset) {
    m_.lines.push_back(ModelLine{std::move(text), inRange, file_, offset});
    ++m_.fileLineCount;
    ++m_.lineCount;
    if (m_.lineCount == settings_.rangeFirst) m_.rangeBefore = static_cast<long>(m_.lines.size() - 1);
    if (m_.lineCount == settings_.rangeLast) m_.rangeEnd = static_cast<long>(m_.lines.size() - 1);
  }

  const RunSettings& settings_;
  Model& m_;
  std::int32_t headers_ = 0;
  std::size_t file_ = 0;
};

std::FILE* NoAnswers() {
  static std::FILE* source = std::fopen("/dev/null", "rb");
  return source;
}

// The sort copy of text through the loaded table, and whether any byte had an entry.
// The checks of one case, on the settings the parser left and the run the
// case loads into.
class LoadCheck {
 public:
  LoadCheck(RunSettings& settings, RunData& run) : settings(settings), run(run) {}

  std::string SortCopy(const std::string& text, bool* expands) {
    std::string copy;
    *expands = false;
    for (char c : text) {
      const CollationEntry& entry = settings.collation->Entry(static_cast<unsigned char>(c));
      if (entry.count == 0) {
        copy += c;
      } else {
        copy.append(reinterpret_cast<const char*>(entry.bytes), entry.count);
        *expands = true;
      }
    }
    return copy;
  }

  bool Readable(const void* at, std::size_t count) {
    return __asan_region_is_poisoned(const_cast<void*>(at), count) == nullptr;
  }

  std::vector<LineNode*> CheckLinks(std::size_t most) {
    std::vector<LineNode*> nodes;
    LineNode* prev = nullptr;
    for (LineNode* node = run.lines.first; node != nullptr; node = node->next) {
      Check(nodes.size() < most, "the list holds more nodes than lines were stored (or a cycle)");
      Check(node->prev == prev, "a node's prev is not the node before it",
            [&] { return std::to_string(nodes.size()); });
      nodes.push_back(node);
      prev = node;
    }
    Check(run.lines.last == prev, "last is not the last node");
    return nodes;
  }

  void CheckLine(const LineNode* node, const ModelLine& line, std::size_t index, const std::string_view files[]) {
    const auto where = [&] { return "line " + std::to_string(index) + " " + Visible(line.text); };
    if (settings.Has(FixedRecords)) {
      const auto length = static_cast<std::size_t>(settings.recordLength);
      Check(Readable(node->text, length), "a record is not readable whole", where);
      Check(std::string_view(node->text, length) == line.text, "a record differs from its bytes", where);
      Check(node->text != nullptr && node->key == node->text, "a record's key is not its text", where);
      Check(std::string_view(node->text, length) == files[line.file].substr(line.offset, length),
            "a record is not where its file holds it", where);
      return;
    }
    Check(Readable(node->text, line.text.size() + 1 + TextSlack), "a text lacks readable bytes behind its NUL", where);
    Check(std::string_view(node->text) == line.text, "a text differs from the loading rules",
          [&] { return where() + ": loaded " + Visible(node->text); });
    const std::size_t column = settings.sortColumn > 0 ? static_cast<std::size_t>(settings.sortColumn) : 0;
    bool expands = false;
    const std::string copy = line.inRange && settings.HasKeyOrFilter(LexicalOrder) && settings.collation->InUse()
                                 ? SortCopy(line.text, &expands)
                                 : line.text;
    if (!expands) {
      Check(node->key == node->text + std::min(column, line.text.size()), "a key is not at the column of its text",
            where);
      return;
    }
    const std::size_t at = std::min(column, copy.size());
    const char* base = node->key - at;
    Check(node->key < node->text || node->key > node->text + line.text.size(), "a rewritten line's key is in its text",
          where);
    Check(Readable(base, copy.size() + 1 + TextSlack), "a sort copy lacks readable bytes behind its NUL", where);
    Check(std::memcmp(base, copy.c_str(), copy.size() + 1) == 0, "a key does not lie in the sort copy of its line",
          [&] { return where() + ": copy " + Visible(copy) + ", key " + Visible(node->key); });
  }

  // The comparisons and key moves read each key, with everything behind each
  // file's last record closed to reads.
  void ReadKeys(const std::vector<LineNode*>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      LineNode* node = nodes[i];
      const LineNode* other = nodes[i + 1 < nodes.size() ? i + 1 : 0];
      const char* end = KeyEnd(settings, node);
      Check(node->key <= end, "a key starts past its end");
      (void)LineOrder(settings, node, other);
      (void)NumericOrder(settings, node, other);
      (void)LinesRepeat(settings, node, other);
      (void)LineContained(settings, other, node);
      (void)ReadKeyNumber(settings, node);
      for (int position = 0; position < LevelCount; ++position) (void)KeyByteAt(settings, node, position);
      const char* before = node->key;
      PositionLineKey(settings, node, AfterPattern | SkipIgnoreStrings);
      Check(node->key >= before && node->key <= KeyEnd(settings, node), "a moved key left its line");
    }
  }

  // After the character step every key lies in its line again: in its text
  // or sort copy, with readable bytes behind its NUL, or in its record.
  void CheckEditedKeys(const std::vector<LineNode*>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const LineNode* node = nodes[i];
      const auto where = [&] { return "line " + std::to_string(i) + " " + Visible(node->text); };
      if (settings.Has(FixedRecords)) {
        const auto length = static_cast<std::size_t>(settings.recordLength);
        Check(node->key >= node->text && node->key <= node->text + length, "an edited record's key left it", where);
        continue;
      }
      const std::size_t keyLength = std::strlen(node->key);
      Check(Readable(node->key, keyLength + 1 + TextSlack), "an edited line's key lacks readable bytes behind it",
            where);
      const std::size_t textLength = std::strlen(node->text);
      const bool inText = node->key >= node->text && node->key <= node->text + textLength;
      Check(inText || keyLength <= SortCopyRoom(textLength), "an edited line's key is longer than its copy can be",
            where);
    }
  }

  // Sorts the range as the first pass does and checks that the lines outside
  // it kept their places and the range is in order.
  SortOrder SortAndCheck(const std::vector<LineNode*>& loaded, std::uint8_t sortChoice) {
    // The tie column as the parser works it out from the sort column.
    settings.tieColumn = settings.sortColumn != 0 ? settings.sortColumn - 1 : 0;
    if (run.counters.lineCount < settings.rangeFirst) return SortOrder{};
    if (run.counters.lineCount < settings.rangeLast) {
      settings.rangeLast = 0;
      run.lines.rangeEnd = nullptr;
    }
    LineNode* start = RangeStart(run.lines);
    if (!settings.Has(SortEnabled) || start == nullptr || start == run.lines.last) return SortOrder{};
    const auto startAt = static_cast<std::size_t>(std::find(loaded.begin(), loaded.end(), start) - loaded.begin());
    const auto endAt =
        run.lines.rangeEnd != nullptr
            ? static_cast<std::size_t>(std::find(loaded.begin(), loaded.end(), run.lines.rangeEnd) - loaded.begin())
            : loaded.size();
    Check(startAt <= endAt && endAt <= loaded.size(), "the range anchors are out of order");
    SortTuning tuning;
    if ((sortChoice & UseNodeNumbers) != 0) tuning.numberedSortFrom = 0;
    SortOrder order = SortRange(settings, tuning, run, ProcessingRange(run.lines), SortPass::First, 1000);
    const std::vector<LineNode*> sorted = CheckLinks(loaded.size() + 1);
    Check(sorted.size() == loaded.size(), "the sort changed the number of lines");
    for (std::size_t i = 0; i < startAt; ++i) Check(sorted[i] == loaded[i], "the sort moved a line before the range");
    for (std::size_t i = endAt; i < loaded.size(); ++i)
      Check(sorted[i] == loaded[i], "the sort moved a line after the range");
    std::vector<LineNode*> before(loaded.begin() + startAt, loaded.begin() + endAt);
    std::vector<LineNode*> after(sorted.begin() + startAt, sorted.begin() + endAt);
    // In numeric order the range is the numeric block, in the order of its
    // numbers, then the other lines; in text order it is all other lines.
    std::size_t numbersEnd = 0;
    if (settings.Has(NumericSort)) {
      numbersEnd = 1;
      while (numbersEnd < after.size() && NumericOrder(settings, after[numbersEnd - 1], after[numbersEnd]) <= 0)
        ++numbersEnd;
    }
    std::size_t textStart = after.size() > 0 ? after.size() - 1 : 0;
    while (textStart > 0 && LineOrder(settings, after[textStart - 1], after[textStart]) <= 0) --textStart;
    Check(textStart <= numbersEnd, "the range is not in order after the sort", [&] {
      return "in order by number up to " + std::to_string(numbersEnd) + ", by text from " + std::to_string(textStart);
    });
    // Equal lines keep the order they were loaded in, unless folded letters,
    // numbers or keys shorter than the distribution's positions let the
    // bucket distribution decide between them.
    const bool distributionDecides =
        settings.Has(NumericSort | NumericDeleteOther | IgnoreCase) ||
        (!settings.Has(WholeLineKey) && LimitedLength(settings) < static_cast<std::size_t>(LevelCount));
    if (!distributionDecides) {
      std::vector<std::pair<const LineNode*, std::size_t>> loadedAt;
      for (std::size_t i = 0; i < loaded.size(); ++i) loadedAt.emplace_back(loaded[i], i);
      std::sort(loadedAt.begin(), loadedAt.end());
      auto indexOf = [&](const LineNode* node) {
        return std::lower_bound(loadedAt.begin(), loadedAt.end(), std::make_pair(node, std::size_t{0}))->second;
      };
      for (std::size_t i = 1; i < after.size(); ++i) {
        if (LineOrder(settings, after[i - 1], after[i]) != 0) continue;
        Check(indexOf(after[i - 1]) < indexOf(after[i]), "equal lines changed their order in the sort",
              [&] { return Visible(after[i]->text); });
      }
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    Check(before == after, "the sort lost or repeated a line");
    return order;
  }

  // The bytes of the lines from from up to stop (not included; none: the end
  // of the list), walking forward or backward, each with the line end.
  std::string Stretch(const LineNode* from, const LineNode* stop, bool forward) {
    std::string bytes;
    for (const LineNode* node = from; node != stop && node != nullptr; node = forward ? node->next : node->prev) {
      if (settings.Has(FixedRecords)) {
        bytes.append(node->text, static_cast<std::size_t>(settings.recordLength));
      } else {
        bytes += node->text;
        bytes += settings.lineEnd;
      }
    }
    return bytes;
  }

  // The output order of the rules: the lines before the range, the range
  // forward (ascending) or backward, the numeric block apart when there is one
  // behind a line before the range, the set-aside empty lines, the rest.
  std::string OutputOrder() {
    std::string empties;
    for (std::int32_t i = 0; i < run.counters.emptyLineCount; ++i) empties += settings.lineEnd;
    const LineNode* start = RangeStart(run.lines);
    const LineNode* end = run.lines.rangeEnd;
    std::string bytes;
    if (settings.rangeFirst > 0 && run.lines.rangeBefore != nullptr) bytes += Stretch(run.lines.first, start, true);
    const bool split = settings.Has(NumericSort | NumericDeleteOther) && run.lines.numericBefore != nullptr;
    if (settings.Has(Ascending)) {
      if (split)
        return bytes + Stretch(start, run.lines.numericEnd, true) + empties +
               Stretch(run.lines.numericEnd, nullptr, true);
      return bytes + empties + Stretch(start, nullptr, true);
    }
    const LineNode* rangeLast = end != nullptr ? end->prev : run.lines.last;
    if (split) {
      const LineNode* blockLast = run.lines.numericEnd != nullptr ? run.lines.numericEnd->prev : run.lines.last;
      bytes += Stretch(blockLast, run.lines.numericBefore, false);
      if (run.lines.numericEnd != nullptr && run.lines.numericEnd != end)
        bytes += Stretch(rangeLast, run.lines.numericEnd->prev, false);
    } else if (start != nullptr && start != end) {
      bytes += Stretch(rangeLast, start->prev, false);
    }
    return bytes + empties + Stretch(end, nullptr, true);
  }

  // Writes the list through a small buffer, so long lines take the stream's
  // own path too, and compares the file with the output order.
  // The output goes to a file in memory, reached by its descriptor's name.
  void WriteAll(const SortOrder& order) {
    constexpr std::size_t SmallBuffer = 4096;
    const int memory = memfd_create("out", 0);
    Check(memory >= 0, "cannot make the output in memory");
    const std::string output = "/proc/self/fd/" + std::to_string(memory);
    OutputStream stream;
    Check(OpenOutputStream(stream, output.c_str(), "wb", SmallBuffer), "cannot open the output");
    WriteResult(settings, stream, run, order);
    Check(CloseOutputStream(stream), "writing the output failed");
    const std::string written = lirkfuzz::ReadFile(output);
    close(memory);
    const std::string expected = OutputOrder();
    Check(written == expected, "the output differs from the output order", [&] {
      return "written " + Visible(written.substr(0, 300)) + "\nexpected " + Visible(expected.substr(0, 300));
    });
  }

  // A copy of bytes in a buffer of the store, as a file read whole leaves it:
  // a NUL and TextSlack zero bytes behind them.
  char* InStore(std::string_view bytes) {
    char* buffer = AllocateFileBuffer(run.store, bytes.size() + 1 + TextSlack);
    Check(buffer != nullptr, "no memory for the input");
    std::memcpy(buffer, bytes.data(), bytes.size());
    std::memset(buffer + bytes.size(), 0, 1 + TextSlack);
    return buffer;
  }

  void CheckLoad(const Choice& choice, const std::string_view files[], std::size_t fileCount) {
    Model model;
    ModelLoader rules(settings, model);
    for (std::size_t f = 0; f < fileCount; ++f) rules.File(files[f], f);
    StartLoading(run.figures);
    InputFile* file = run.inputFiles;
    for (std::size_t f = 0; f < fileCount; ++f, file = file->next)
      LoadBytes(settings, run, *file, InStore(files[f]), files[f].size());
    Check(run.counters.lineCount == model.lineCount, "lineCount differs from the loading rules", [&] {
      return std::string(std::to_string(run.counters.lineCount) + " instead of " + std::to_string(model.lineCount));
    });
    Check(run.counters.emptyLineCount == model.emptyLineCount, "emptyLineCount differs from the loading rules");
    Check(run.counters.fileLineCount == model.fileLineCount, "fileLineCount differs from the loading rules");
    Check(run.counters.missingFileCount == 0 && run.counters.deletedCount == 0,
          "a counter moved that loading leaves alone");
    Check(run.figures.headerTotal == model.headerTotal, "the header total is not that of the header lines skipped");
    const std::vector<LineNode*> nodes = CheckLinks(model.lines.size() + 1);
    Check(nodes.size() == model.lines.size(), "the number of stored lines differs from the loading rules", [&] {
      return std::string(std::to_string(nodes.size()) + " instead of " + std::to_string(model.lines.size()));
    });
    for (std::size_t i = 0; i < nodes.size(); ++i) CheckLine(nodes[i], model.lines[i], i, files);
    Check(run.lines.rangeBefore ==
              (model.rangeBefore >= 0 ? nodes[static_cast<std::size_t>(model.rangeBefore)] : nullptr),
          "rangeBefore is not the line numbered by the range start");
    Check(run.lines.rangeEnd == (model.rangeEnd >= 0 ? nodes[static_cast<std::size_t>(model.rangeEnd)] : nullptr),
          "rangeEnd is not the line numbered by the range end");
    if (settings.Has(FixedRecords)) {
      std::size_t f = 0;
      for (InputFile* file = run.inputFiles; file != nullptr; file = file->next, ++f)
        Check(file->size == static_cast<std::int32_t>(files[f].size()), "a file's size is not recorded");
    }
    // Everything behind the last record of each file is closed to reads.
    std::vector<std::pair<char*, std::size_t>> closed;
    if (settings.Has(FixedRecords)) {
      const auto length = static_cast<std::size_t>(settings.recordLength);
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ModelLine& line = model.lines[i];
        if (i + 1 < nodes.size() && model.lines[i + 1].file == line.file) continue;
        const std::size_t behind = files[line.file].size() - line.offset - length + 1 + TextSlack;
        closed.emplace_back(nodes[i]->text + length, behind);
      }
    }
    for (const auto& [at, count] : closed) __asan_poison_memory_region(at, count);
    std::snprintf(settings.keyPattern, sizeof settings.keyPattern, "%c",
                  choice.pattern[0] != 0 ? choice.pattern[0] : 'e');
    ReadKeys(nodes);
    if (settings.Has(RemoveChar | ReplaceChar)) {
      ReplaceCharacters(settings, run, ProcessingRange(run.lines));
      CheckEditedKeys(nodes);
    }
    const SortOrder order = SortAndCheck(nodes, choice.sort);
    WriteAll(order);
    for (const auto& [at, count] : closed) __asan_unpoison_memory_region(at, count);
  }

 private:
  RunSettings& settings;  ///< the settings of the case, as the parser left them
  RunData& run;           ///< the run the case loads into
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  lirkfuzz::KeepArtifactsInStartFolder(argc, argv);
  lirkfuzz::SilenceConsole();
  const std::string& folder = lirkfuzz::PrivateFolder();
  for (std::size_t t = 0; t < std::size(Tables); ++t) {
    const std::string tableFolder = folder + "/t" + std::to_string(t);
    lirkfuzz::MakeFolder(tableFolder);
    if (Tables[t] != nullptr) lirkfuzz::WriteFile(tableFolder + "/" + CollationFileName, Tables[t]);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < ChoiceBytes) return -1;
  Choice choice;
  std::memcpy(&choice, data, ChoiceBytes);
  const std::string_view input(reinterpret_cast<const char*>(data) + ChoiceBytes, size - ChoiceBytes);
  const bool join = (choice.flags & UseJoin) != 0;
  const std::size_t split = join ? input.size() * choice.split / 255 : input.size();
  const std::string_view files[2] = {input.substr(0, split), input.substr(split)};
  const std::size_t fileCount = join ? 2 : 1;

  lirkfuzz::CaseRun run;
  RunSettings settings = DefaultSettings();
  settings.switchFlags &= ~Verbose;
  SetAnswerSource(NoAnswers());
  const std::string program = lirkfuzz::PrivateFolder() + "/t" + std::to_string(choice.more & TableBits) + "/lirk";
  Collation table;
  table.Read(OpenCollationTable(program.c_str()));
  settings.collation = &table;
  std::vector<std::string> args = Arguments(choice);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    ParseCommandLine(settings, ReadArguments(static_cast<int>(argv.size()), argv.data()));
    for (std::size_t f = 0; f < fileCount; ++f)
      std::snprintf(AppendInputFile(run)->path, sizeof(InputFile::path), "%s", f == 0 ? "a" : "b");
    LoadCheck(settings, run).CheckLoad(choice, files, fileCount);
  } catch (const ProgramExit&) {
  }
  FreeIgnoreList(settings);
  return 0;
}
