// The lines of a pipe are taken while its bytes still arrive: whatever the
// pieces and pauses of its writer, and wherever a line that is not plain
// shows up, the run gives what the same bytes give as a file, and a pipe
// larger than the reserved room keeps every line taken before it moved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/input_files.h"
#include "core/line_store.h"
#include "core/loaded_order.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "load/file_reader.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

constexpr std::size_t KiB = std::size_t{1} << 10;
constexpr std::size_t MiB = std::size_t{1} << 20;
// Bytes a reader may not look at behind those it takes: texts are read in
// pieces of this many.
constexpr std::size_t Slack = 64;

// Writes bytes into the named pipe at path, in pieces that end at the
// given offsets (and at the end), with a pause behind each: the reader
// then finds exactly those bytes in and has time to take their lines.
void FeedInPieces(const std::string& path, const std::string& bytes, const std::vector<std::size_t>& ends) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  std::size_t at = 0;
  std::vector<std::size_t> stops = ends;
  stops.push_back(bytes.size());
  for (const std::size_t end : stops) {
    while (at < end) {
      const ssize_t n = write(fd, bytes.data() + at, end - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  close(fd);
}

// Piece ends every step bytes from the first mebibyte on.
std::vector<std::size_t> EveryStep(const std::string& bytes, std::size_t step) {
  std::vector<std::size_t> ends;
  for (std::size_t end = MiB + step; end < bytes.size(); end += step) ends.push_back(end);
  return ends;
}

// Numbered lines up to size bytes, each ended by ends in turn.
std::string NumberedLines(std::size_t size, const std::vector<std::string>& ends, bool blanks) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    bytes += "line " + std::to_string((i * 7919) % 1000003) + (blanks && i % 3 == 0 ? " \t " : "");
    bytes += ends[i % ends.size()];
  }
  return bytes;
}

// The bytes a writer sends through the pipe, and where its pieces end.
struct ArrivalInput {
  std::string bytes;
  std::vector<std::size_t> pieceEnds;
};

// A row names its input by the function that builds it: the inputs are
// megabytes, built only by the test that runs the row, never when the rows
// are registered.
struct ArrivalCase {
  const char* name;
  std::vector<std::string> switches;
  ArrivalInput (*input)();
};

void PrintTo(const ArrivalCase& row, std::ostream* os) { *os << row.name; }

// Numbered LF lines in pieces of 150 KiB.
ArrivalInput PlainInPieces() {
  std::string bytes = NumberedLines(3 * MiB, {"\n"}, false);
  std::vector<std::size_t> ends = EveryStep(bytes, 150 * KiB);
  return {std::move(bytes), std::move(ends)};
}

// The pieces of a pipe of CR LF lines each end Slack bytes behind a CR:
// the last byte a reader may look at is a CR whose LF is still to come.
ArrivalInput CrLfCutAfterCr() {
  ArrivalInput input{NumberedLines(3 * MiB, {"\r\n"}, false), {}};
  for (std::size_t end = MiB + 300 * KiB; end < input.bytes.size(); end += 300 * KiB) {
    std::size_t cr = input.bytes.find('\r', end - Slack - 1);
    if (cr == std::string::npos || cr + Slack + 1 >= input.bytes.size()) break;
    input.pieceEnds.push_back(cr + Slack + 1);
  }
  return input;
}

// A line that is not plain (odd) placed behind the line at offset 2 MiB +
// 5000 of numbered LF lines.
ArrivalInput LateLine(const std::string& odd) {
  std::string bytes = NumberedLines(3 * MiB, {"\n"}, false);
  const std::size_t start = bytes.find('\n', 2 * MiB + 5000) + 1;
  bytes.insert(start, odd);
  std::vector<std::size_t> ends = EveryStep(bytes, 200 * KiB);
  return {std::move(bytes), std::move(ends)};
}

std::vector<ArrivalCase> ArrivalCases() {
  return {
      {"PlainLinesInPieces", {"-v"}, PlainInPieces},
      // The sort takes the order the lines were taken in where no step
      // before it changes the list, and walks the list where one does.
      {"Descending", {"-v", "-d"}, PlainInPieces},
      {"RepeatsDeleted", {"-v", "-u"}, PlainInPieces},
      {"LexicalOrderOff", {"-v", "-X"}, PlainInPieces},
      {"IgnoreCaseDistributed", {"-v", "-g"}, PlainInPieces},
      {"KeyColumnsDistributed", {"-v", "-c3,0"}, PlainInPieces},
      {"PatternDeletedFirst", {"-v", "-x", "-P99"}, PlainInPieces},
      {"EmptyLinesDeleted", {"-v", "-e"}, PlainInPieces},
      {"MixedEndsTrimmed",
       {"-v", "-t"},
       [] {
         std::string bytes = NumberedLines(3 * MiB, {"\n", "\r", "\r\n"}, true);
         std::vector<std::size_t> ends = EveryStep(bytes, 170 * KiB);
         return ArrivalInput{std::move(bytes), std::move(ends)};
       }},
      {"CrLfCutBetweenCrAndLf", {"-v"}, CrLfCutAfterCr},
      {"NulByteLate", {"-v"}, [] { return LateLine(std::string("nul\0byte\n", 9)); }},
      // Empty lines are set aside, and with -e counted as deleted.
      {"EmptyLineLate", {"-v", "-e"}, [] { return LateLine("\n"); }},
      {"BlanksTrimmedToEmptyLate", {"-v", "-t", "-e"}, [] { return LateLine(" \t \n"); }},
      {"LongLineLate", {"-v"}, [] { return LateLine(std::string(9000, 'x') + "\n"); }},
      {"LastLineWithoutEnd",
       {"-v"},
       [] {
         std::string bytes = NumberedLines(3 * MiB, {"\n"}, false) + "last line without its end";
         std::vector<std::size_t> ends = EveryStep(bytes, 250 * KiB);
         return ArrivalInput{std::move(bytes), std::move(ends)};
       }},
  };
}

class ArrivingPipe : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivingPipe, GivesWhatTheFileGives) {
  const ArrivalCase& row = GetParam();
  const ArrivalInput input = row.input();
  TempDir dir;
  dir.Write("in.txt", input.bytes);
  std::vector<std::string> fileArgs = row.switches;
  fileArgs.insert(fileArgs.end(), {"in.txt", "file.txt"});
  const lirktest::RunResult fromFile = lirktest::RunBinary(dir, fileArgs);
  ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
  std::thread writer(FeedInPieces, dir.At("pipe"), std::cref(input.bytes), std::cref(input.pieceEnds));
  std::vector<std::string> pipeArgs = row.switches;
  pipeArgs.insert(pipeArgs.end(), {"pipe", "pipe.txt"});
  const lirktest::RunResult fromPipe = lirktest::RunBinary(dir, pipeArgs);
  writer.join();
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromPipe.status, fromFile.status);
  EXPECT_EQ(lirktest::Visible(fromPipe.console), lirktest::Visible(fromFile.console));
  EXPECT_FALSE(dir.Read("file.txt").empty());
  EXPECT_TRUE(dir.Read("pipe.txt") == dir.Read("file.txt"))
      << dir.Read("pipe.txt").size() << " of " << dir.Read("file.txt").size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Table, ArrivingPipe, ::testing::ValuesIn(ArrivalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines loaded into run from the inputs at paths, with threads.
std::vector<std::string> LoadedTexts(RunData& run, const std::vector<std::string>& paths, unsigned threads) {
  lirktest::TestSettings settings;
  settings.workers = threads;
  settings.switchFlags &= ~Verbose;
  settings.switchFlags |= JoinFiles;
  for (const std::string& path : paths) {
    InputFile* entry = AppendInputFile(run);
    std::snprintf(entry->path, sizeof entry->path, "%s", path.c_str());
  }
  HeldInputs held;
  LoadInputFiles(settings, run, held);
  std::vector<std::string> texts;
  const LineNode* prev = nullptr;
  for (const LineNode* node = run.lines.first; node != nullptr; node = node->next) {
    texts.emplace_back(node->key == node->text && node->prev == prev ? node->text : "<badly linked>");
    prev = node;
  }
  texts.emplace_back("lines " + std::to_string(run.counters.lineCount) + ", empty " +
                     std::to_string(run.counters.emptyLineCount));
  return texts;
}

// A pipe larger than the reserved room moves into a larger buffer once the
// room is full: the lines taken before the move, behind the lines of a
// file before it, point into the moved bytes.
TEST(ArrivingPipe, LargerThanTheReservedRoom) {
  TempDir dir;
  const std::string first = NumberedLines(100 * KiB, {"\n"}, false);
  const std::string bytes = NumberedLines(5 * MiB, {"\n", "\r\n"}, false);
  dir.Write("first.txt", first);
  dir.Write("in.txt", bytes);
  lirktest::TestRunData run;
  const std::vector<std::string> fromFile = LoadedTexts(run, {dir.At("first.txt"), dir.At("in.txt")}, 1);
  run.Restart();
  ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
  SetReservedRoom(run.store, 2 * MiB);
  std::thread writer(FeedInPieces, dir.At("pipe"), std::cref(bytes), EveryStep(bytes, 200 * KiB));
  const std::vector<std::string> fromPipe = LoadedTexts(run, {dir.At("first.txt"), dir.At("pipe")}, 4);
  writer.join();
  SetReservedRoom(run.store, 0);
  run.Restart();
  ASSERT_EQ(fromPipe.size(), fromFile.size());
  for (std::size_t i = 0; i < fromFile.size(); ++i) {
    ASSERT_EQ(lirktest::Visible(fromPipe[i]), lirktest::Visible(fromFile[i])) << "line " << i;
  }
}

// The list's order as recorded while a pipe arrives, flattened: empty when
// there is no record for the whole list.
std::vector<const LineNode*> RecordedNodes(RunData& run) {
  std::vector<const LineNode*> nodes;
  const LoadedOrder* order = LoadedOrderOf(run.loaded, run.lines, run.lines.first, nullptr);
  if (order == nullptr) return nodes;
  for (std::size_t s = 0; s < order->stretchCount; ++s) {
    for (std::size_t i = 0; i < order->stretches[s].count; ++i) nodes.push_back(order->stretches[s].first + i);
  }
  return nodes;
}

std::vector<const LineNode*> ListedNodes(const RunData& run) {
  std::vector<const LineNode*> nodes;
  for (const LineNode* node = run.lines.first; node != nullptr; node = node->next) nodes.push_back(node);
  return nodes;
}

// A pipe whose lines were taken while it arrived, up to its end, leaves a
// record of its whole list in list order; a pipe whose taking a line ended
// early, a pipe behind another file, and a file leave none.
TEST(ArrivingPipe, RecordsTheOrderOfTheWholeList) {
  struct Row {
    const char* name;
    std::string bytes;
    bool afterFile;
    bool recorded;
  };
  std::string plain = NumberedLines(3 * MiB, {"\n"}, false);
  std::string lastWithoutEnd = plain + "no end";
  std::string emptyLate = plain;
  emptyLate.insert(emptyLate.find('\n', 2 * MiB) + 1, "\n");
  const std::vector<Row> rows = {
      {"Plain", plain, false, true},
      {"LastLineWithoutEnd", lastWithoutEnd, false, true},
      {"EmptyLineLate", emptyLate, false, false},
      {"BehindAFile", plain, true, false},
  };
  lirktest::TestRunData run;
  for (const Row& row : rows) {
    TempDir dir;
    dir.Write("first.txt", "first\n");
    ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
    run.Restart();
    std::thread writer(FeedInPieces, dir.At("pipe"), std::cref(row.bytes), EveryStep(row.bytes, 200 * KiB));
    std::vector<std::string> paths = {dir.At("pipe")};
    if (row.afterFile) paths.insert(paths.begin(), dir.At("first.txt"));
    LoadedTexts(run, paths, 4);
    writer.join();
    const std::vector<const LineNode*> recorded = RecordedNodes(run);
    EXPECT_EQ(!recorded.empty(), row.recorded) << row.name;
    if (row.recorded) {
      EXPECT_TRUE(recorded == ListedNodes(run)) << row.name;
    }
  }
  TempDir dir;
  dir.Write("in.txt", plain);
  run.Restart();
  LoadedTexts(run, {dir.At("in.txt")}, 4);
  EXPECT_TRUE(RecordedNodes(run).empty()) << "file";
}

// Tells whether it was told of arriving bytes and of a move.
class Listener final : public ArrivingBytes {
 public:
  void Arrived(char*, std::size_t got, std::size_t) override { last = got; }
  void Ended() override { ended = true; }
  void Moved(const char*, char*) override { moved = true; }
  std::size_t last = 0;
  bool ended = false;
  bool moved = false;
};

// At every size around the reserved room's bound, the pipe's bytes arrive
// whole, told of as they come, and moved only when they outgrow the room.
TEST(ReadWholeFile, PipeAroundTheReservedRoom) {
  constexpr std::size_t Room = 2 * MiB;
  const auto before = signal(SIGPIPE, SIG_IGN);
  const RunSettings settings = lirktest::DefaultTestSettings();
  for (const std::size_t size : {Room - 1, Room, Room + 1, Room + 4095, Room + 4096, Room + 4097, 2 * Room + 1}) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
    lirktest::TestRunData run;
    SetReservedRoom(run.store, Room);
    std::thread writer(FeedInPieces, dir.At("pipe"), std::cref(bytes), std::vector<std::size_t>{MiB});
    const int fd = open(dir.At("pipe").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Listener listener;
    FileContents contents;
    EXPECT_EQ(ReadWholeFile(run.store, fd, settings.workers, false, &contents, &listener), ReadOutcome::Read) << size;
    close(fd);
    writer.join();
    SetReservedRoom(run.store, 0);
    ASSERT_EQ(contents.size, size);
    EXPECT_TRUE(std::memcmp(contents.bytes, bytes.data(), size) == 0) << size << " bytes";
    EXPECT_EQ(contents.bytes[size], '\0') << size;
    EXPECT_TRUE(listener.ended) << size;
    EXPECT_EQ(listener.last, std::min(size, Room)) << size;
    EXPECT_EQ(listener.moved, size > Room) << size;
  }
  signal(SIGPIPE, before);
}

}  // namespace
