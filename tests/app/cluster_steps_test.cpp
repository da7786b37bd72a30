// The steps of a spread run through the built program: the plan with its
// refusals, and the cut, the sort of each key range and the join run by
// hand, whose files and console equal one run on one machine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

using lirktest::kBanner;
using lirktest::kEnd;
using lirktest::LirkProcess;
using lirktest::RunBinary;
using lirktest::RunOptions;
using lirktest::RunResult;
using lirktest::TempDir;

const std::string kInput = "b\nA\n\nc\na\nb\n";

struct PlanRow {
  const char* name;
  std::vector<std::string> args;
  std::string console;
  int status;
};

std::string NotSpread(const std::string& what) {
  return "Auf mehrere Rechner verteilt werden kann nicht: " + what + ".\n" + kEnd;
}

void PrintTo(const PlanRow& row, std::ostream* os) { *os << row.name; }

class ClusterPlan : public ::testing::TestWithParam<PlanRow> {};

TEST_P(ClusterPlan, NamesTheFilesOrWhatCannotBeSpread) {
  const PlanRow& row = GetParam();
  TempDir dir;
  dir.Write("in.txt", kInput);
  dir.Write("in2.txt", kInput);
  std::vector<std::string> args = row.args;
  args.push_back("--cluster-plan");
  RunOptions options;
  options.closedInput = true;
  const RunResult result = RunBinary(dir, args, "", options);
  EXPECT_EQ(result.console, row.console);
  EXPECT_EQ(result.status, row.status);
  EXPECT_FALSE(dir.Exists("out.txt"));
  EXPECT_FALSE(dir.Exists("out.txt.dbl"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClusterPlan,
    ::testing::Values(
        PlanRow{
            "Plain", {"-v", "in.txt", "out.txt"}, "input\tin.txt\noutput\tout.txt\norder\tascending\nplace\tyes\n", 0},
        PlanRow{"PatternDeletedSaved",
                {"-v", "-pb", "-W", "in.txt", "out.txt"},
                "input\tin.txt\noutput\tout.txt\ndeleted\tout.txt.dbl\norder\tascending\nplace\tyes\n",
                0},
        PlanRow{"LengthFilter",
                {"-v", "-U2", "in.txt", "out.txt"},
                "input\tin.txt\noutput\tout.txt\norder\tascending\n",
                0},
        PlanRow{"Side",
                {"-v", "-d", "-qx", "in.txt", "out.txt"},
                "input\tin.txt\noutput\tout.txt\nside\tout.txt.ohne\norder\tdescending\n",
                0},
        PlanRow{"Deleted",
                {"-v", "-E", "-W", "in.txt", "out.txt"},
                "input\tin.txt\noutput\tout.txt\ndeleted\tout.txt.dbl\norder\tascending\n",
                0},
        PlanRow{"SavedBesideSide",
                {"-v", "-E", "-W", "-Qx", "in.txt", "out.txt"},
                "input\tin.txt\noutput\tout.txt\ndeleted\tout.txt.dbl\nside\tout.txt.mit\norder\tascending\n",
                0},
        PlanRow{"Joined",
                {"-v", "-j2", "-h1", "in.txt", "in2.txt", "out.txt"},
                "input\tin.txt\ninput\tin2.txt\noutput\tout.txt\norder\tascending\nplace\tyes\n",
                0},
        PlanRow{"OutputNameAsked",
                {"-v", "in.txt"},
                "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> in.txt.lirk): " +
                    lirktest::NoAnswer(" nach dem Namen der Ausgabedatei"),
                1},
        PlanRow{"OverwriteInput",
                {"-v", "-o", "in.txt"},
                "input\tin.txt\noutput\tin.txt\norder\tascending\nplace\tyes\n",
                0},
        PlanRow{"Questions",
                {"in.txt", "out.txt"},
                kBanner + "Auf mehreren Rechnern kann lirk keine Fragen stellen: bitte mit -v aufrufen.\n" + kEnd,
                1},
        PlanRow{"IgnoringCase",
                {"-v", "-g", "in.txt", "out.txt"},
                NotSpread("die Sortierung ohne Gro\xE1/Kleinschreibung (-g)"),
                1},
        PlanRow{"Numeric", {"-v", "-b", "in.txt", "out.txt"}, NotSpread("die numerische Sortierung (-b, -B)"), 1},
        PlanRow{"ShortKey",
                {"-v", "-c1,3", "in.txt", "out.txt"},
                NotSpread("ein Sortierschl\x81ssel k\x81rzer als sieben Zeichen (-c, -C, -Z)"),
                1},
        PlanRow{"Range", {"-v", "-f2", "in.txt", "out.txt"}, NotSpread("ein Sortierbereich (-f, -l)"), 1},
        PlanRow{"Character",
                {"-v", "-sa", "in.txt", "out.txt"},
                NotSpread("das Entfernen oder Ersetzen eines Zeichens (-s, -S)"),
                1},
        PlanRow{"Contained", {"-v", "-u", "in.txt", "out.txt"}, NotSpread("das L\x94schen enthaltener Zeilen (-u)"), 1},
        PlanRow{"SecondPass", {"-v", "-Ix", "in.txt", "out.txt"}, NotSpread("der zweite Sortierdurchlauf (-I, -Y)"), 1},
        PlanRow{
            "Shown", {"-v", "-E", "-w", "in.txt", "out.txt"}, NotSpread("das Anzeigen gel\x94schter Zeilen (-w)"), 1},
        PlanRow{"NextLine",
                {"-v", "-E", "-W+", "in.txt", "out.txt"},
                NotSpread("das Speichern der folgenden Zeile (-W+)"),
                1},
        PlanRow{"Append", {"-v", "-A", "in.txt", "out.txt"}, "input\tin.txt\noutput\tout.txt\norder\tascending\n", 0},
        PlanRow{"Unsorted",
                {"-v", "-x", "in.txt", "out.txt"},
                NotSpread("eine Ausgabe ohne Sortierung (-x, -n, -N, -J, -r)"),
                1},
        PlanRow{"Records", {"-v", "-Z8,8", "in.txt", "out.txt"}, NotSpread("Datens\x84tze fester L\x84nge (-Z)"), 1},
        PlanRow{"StandardInput", {"-v", "-", "out.txt"}, NotSpread("die Standardeingabe (-)"), 1}),
    [](const ::testing::TestParamInfo<PlanRow>& info) { return std::string(info.param.name); });

constexpr int kRanges = 4;

// A cut's sizes file: the output bytes of its empty lines, then of each range.
void AddSizes(const std::string& text, std::uint64_t* blank, std::vector<std::uint64_t>* ranges) {
  std::istringstream in(text);
  std::string kind;
  std::uint64_t bytes = 0;
  for (std::size_t j = 0; in >> kind >> bytes;) {
    if (kind == "blank") *blank += bytes;
    if (kind == "range" && j < ranges->size()) (*ranges)[j++] += bytes;
  }
}

// Runs the steps as lirk-cluster does, with pieces of at most pieceSize
// bytes and the lines of samples as splitters, and returns the join's
// result. placed: the join opens the output first and the sorts of the
// ranges write into its temporary file at their places.
RunResult RunSteps(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& inputs,
                   std::size_t pieceSize, bool descending, const std::string& output, bool placed = false) {
  RunOptions options;
  options.closedInput = true;
  std::vector<std::string> joinStep = args;
  for (std::string& arg : joinStep)
    if (arg == "out.txt") arg = output;
  joinStep.push_back("--join-from=join");
  std::optional<LirkProcess> opened;
  std::string temporary;
  if (placed) {
    joinStep.push_back("--open-first=1");
    opened.emplace(dir, joinStep);
    temporary = opened->ReadUntil("\n");
    EXPECT_GT(temporary.size(), 1U) << "no temporary file named";
    temporary.pop_back();
  }
  std::vector<std::string> cuts;
  std::string join;
  std::uint64_t blank = 0;
  std::vector<std::uint64_t> rangeBytes(kRanges);
  for (std::size_t file = 0; file < inputs.size(); ++file) {
    const std::size_t size = dir.Read(inputs[file]).size();
    for (std::size_t from = 0; from < size; from += pieceSize) {
      std::string name = "c";
      name.append(std::to_string(cuts.size()));
      std::vector<std::string> step = args;
      step.push_back("--piece=" + std::to_string(file) + ":" + std::to_string(from) + ":" +
                     std::to_string(std::min(size, from + pieceSize)));
      // As lirk-cluster runs them, the placed runs get the samples on
      // standard input; the others read them from their file.
      step.insert(step.end(), {placed ? "--splitters=-" : "--splitters=samples", "--ranges=" + std::to_string(kRanges),
                               "--output-to=" + name, "--counts=" + name + ".n"});
      RunOptions given;
      given.closedInput = !placed;
      EXPECT_EQ(RunBinary(dir, step, placed ? dir.Read("samples") : "", given).status, 0) << name;
      AddSizes(dir.Read(name + ".sizes"), &blank, &rangeBytes);
      cuts.push_back(name);
      join += "cut\t" + name + ".n\n";
    }
  }
  // The splitters were taken: the lines spread over more than one range.
  EXPECT_GT(std::count_if(rangeBytes.begin(), rangeBytes.end(), [](std::uint64_t bytes) { return bytes > 0; }), 1);
  // Where each range goes in the output: behind the empty lines in key
  // order, or descending from the last range on, the empty lines behind.
  std::vector<std::uint64_t> offsets(kRanges);
  std::uint64_t offset = descending ? 0 : blank;
  for (int k = 0; k < kRanges; ++k) {
    const int j = descending ? kRanges - 1 - k : k;
    offsets[j] = offset;
    offset += rangeBytes[j];
  }
  std::vector<std::string> sorted;
  for (int j = 0; j < kRanges; ++j) {
    std::string list;
    for (const std::string& cut : cuts)
      if (!dir.Read(cut + "." + std::to_string(j)).empty()) list += cut + "." + std::to_string(j) + "\n";
    if (list.empty()) continue;
    const std::string name = "s" + std::to_string(j);
    dir.Write(name + ".in", list);
    std::vector<std::string> step = args;
    step.insert(step.end(), {"--inputs-from=" + name + ".in", "--output-to=" + name, "--counts=" + name + ".n"});
    if (placed)
      step.push_back("--place-at=" + std::to_string(offsets[j]) + ":" + std::to_string(rangeBytes[j]) + ":" +
                     temporary);
    EXPECT_EQ(RunBinary(dir, step, "", options).status, 0) << name;
    sorted.push_back(name);
    join += "sorted\t" + name + ".n\n";
  }
  // The passes after the sort walk the lines in key order in either
  // direction; only the output is written backward.
  for (const std::string& cut : cuts) join += "deleted\t" + cut + ".dbl\n";
  for (const std::string& name : sorted) join += "range-deleted\t" + name + ".dbl\n";
  for (const std::string& name : sorted) join += "side\t" + name + ".ohne\n";
  if (descending) std::reverse(sorted.begin(), sorted.end());
  if (placed) {
    join += "placed\t" + std::to_string(offset - (descending ? 0 : blank)) + "\n";
  } else {
    for (const std::string& name : sorted) join += "output\t" + name + "\n";
  }
  dir.Write("join", join);
  if (!placed) return RunBinary(dir, joinStep, "", options);
  opened->Type("\n");
  // Read to the end of the console: no text ends it sooner.
  opened->ReadUntil(std::string(1, '\0'));
  RunResult result;
  result.status = opened->Wait();
  result.console = opened->console().substr(temporary.size() + 1);
  return result;
}

struct StepsRow {
  const char* name;
  std::vector<std::string> switches;
  bool descending;
  bool placed = false;  ///< the sorted ranges go straight into the output opened first
};

void PrintTo(const StepsRow& row, std::ostream* os) { *os << row.name; }

class ClusterStepsByHand : public ::testing::TestWithParam<StepsRow> {};

TEST_P(ClusterStepsByHand, GiveTheBytesOfOneRun) {
  const StepsRow& row = GetParam();
  TempDir dir;
  std::string a;
  std::string b;
  for (int i = 0; i < 600; ++i) {
    std::string line(static_cast<std::size_t>(1 + (i * 7) % 5), static_cast<char>('a' + (i * 13) % 7));
    if (i % 3 == 0) line.push_back('x');
    line.append(std::to_string(i % 11));
    if (i % 17 != 0) a.append(line);
    a.append(i % 5 == 0 ? "\r\n" : "\n");
    b.append(line);
    b.append(i % 4 == 0 ? "\r" : "\n");
  }
  dir.Write("a.txt", a);
  dir.Write("b.txt", b);
  dir.Write("samples", "d\nb3\nbb\nf1\nccc\na\n");
  std::vector<std::string> args = {"-v"};
  args.insert(args.end(), row.switches.begin(), row.switches.end());
  args.insert(args.end(), {"-j2", "a.txt", "b.txt", "out.txt"});
  const RunResult spread = RunSteps(dir, args, {"a.txt", "b.txt"}, 700, row.descending, "spread.txt", row.placed);
  RunOptions options;
  options.closedInput = true;
  const RunResult one = RunBinary(dir, args, "", options);
  EXPECT_EQ(spread.status, one.status);
  std::string console = spread.console;
  for (std::size_t at = console.find("spread.txt"); at != std::string::npos; at = console.find("spread.txt"))
    console.replace(at, 10, "out.txt");
  EXPECT_EQ(console, one.console);
  for (const char* suffix : {"", ".dbl", ".ohne"}) {
    EXPECT_EQ(dir.Exists(std::string("spread.txt") + suffix), dir.Exists(std::string("out.txt") + suffix)) << suffix;
    EXPECT_EQ(dir.Read(std::string("spread.txt") + suffix), dir.Read(std::string("out.txt") + suffix)) << suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClusterStepsByHand,
    ::testing::Values(StepsRow{"Plain", {}, false}, StepsRow{"Descending", {"-d"}, true},
                      StepsRow{"RepeatsSaved", {"-E", "-W"}, false},
                      StepsRow{"RepeatsSavedDescending", {"-E", "-W", "-d"}, true},
                      StepsRow{"HeaderLines", {"-h3,2", "-e"}, false},
                      StepsRow{"PatternDeletedAndSaved", {"-P3", "-W", "-e"}, false},
                      StepsRow{"SideFileDescending", {"-qx", "-d"}, true}, StepsRow{"ByteOrder", {"-X", "-E"}, false},
                      StepsRow{"KeyAfterPattern", {"-yx", "-t"}, false}, StepsRow{"Column", {"-c3,9", "-E"}, false},
                      StepsRow{"SavedBesideSide", {"-E", "-W", "-qx"}, false},
                      StepsRow{"SavedBesideSideDosDescending", {"-E", "-W", "-qx", "-OD", "-d"}, true},
                      StepsRow{"PlacedPlain", {}, false, true}, StepsRow{"PlacedDescending", {"-d"}, true, true},
                      StepsRow{"PlacedHeaderLines", {"-h3,2", "-e"}, false, true},
                      StepsRow{"PlacedPatternDeletedAndSaved", {"-P3", "-W"}, false, true},
                      StepsRow{"PlacedKeyAfterPattern", {"-yx", "-t"}, false, true},
                      StepsRow{"PlacedByteOrderDos", {"-X", "-OD"}, false, true},
                      StepsRow{"PlacedMacDescending", {"-OM", "-d"}, true, true}),
    [](const ::testing::TestParamInfo<StepsRow>& info) { return std::string(info.param.name); });

// Keys that share their first eight bytes and more with the splitters: the
// range of each is decided past its first bytes, as the sort orders them.
TEST(ClusterStepsByHand, KeysSharingLongBeginningsWithTheSplitters) {
  for (const bool placed : {false, true}) {
    TempDir dir;
    std::string a;
    std::string samples;
    for (int i = 0; i < 500; ++i) {
      std::string line = "shared/pfx: " + std::string(static_cast<std::size_t>(i % 3), 'm');
      line.push_back(static_cast<char>('a' + (i * 7) % 5));
      line.append(std::to_string((i * 31) % 17));
      a.append(line + "\n");
      if (i % 50 == 7) samples.append(line + "\n");
    }
    dir.Write("a.txt", a);
    dir.Write("samples", samples);
    const std::vector<std::string> args = {"-v", "-X", "a.txt", "out.txt"};
    const RunResult spread = RunSteps(dir, args, {"a.txt"}, 900, false, "spread.txt", placed);
    RunOptions options;
    options.closedInput = true;
    const RunResult one = RunBinary(dir, args, "", options);
    EXPECT_EQ(spread.status, one.status) << placed;
    EXPECT_EQ(dir.Read("spread.txt"), dir.Read("out.txt")) << placed;
  }
}

struct PlaceRow {
  const char* name;
  std::vector<std::string> switches;
  std::string place;   ///< the value of --place-at
  std::string target;  ///< the file afterwards; kAbsent: none
  int status;
};

void PrintTo(const PlaceRow& row, std::ostream* os) { *os << row.name; }

class ClusterPlacing : public ::testing::TestWithParam<PlaceRow> {};

// The sort of one range writes exactly its bytes at its place, or fails
// where its result would not fill them: a range that overran its place
// would shift what others placed behind it.
TEST_P(ClusterPlacing, WritesExactlyItsBytesAtItsPlace) {
  const PlaceRow& row = GetParam();
  TempDir dir;
  dir.Write("p", "b\na\r\nc\n");
  dir.Write("l", "p\n");
  dir.Write("t", std::string(20, 'x'));
  std::vector<std::string> args = {"-v", "--inputs-from=l", "--output-to=s", "--counts=s.n", "--place-at=" + row.place};
  args.insert(args.end(), row.switches.begin(), row.switches.end());
  RunOptions options;
  options.closedInput = true;
  const RunResult result = RunBinary(dir, args, "", options);
  EXPECT_EQ(result.status, row.status);
  const std::string saved = row.status == 0 ? ""
                                            : "Die Datei " + row.place.substr(row.place.rfind(':') + 1) +
                                                  " konnte nicht gespeichert werden.\n";
  EXPECT_EQ(result.console, lirktest::kNothingDeleted + saved);
  EXPECT_EQ(dir.Exists("none"), false);
  EXPECT_EQ(dir.Exists("s"), false);
  EXPECT_EQ(dir.Read("t"), row.target);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClusterPlacing,
                         ::testing::Values(PlaceRow{"Exact", {}, "4:6:t", "xxxxa\nb\nc\nxxxxxxxxxx", 0},
                                           PlaceRow{"AtTheStart", {}, "0:6:t", "a\nb\nc\nxxxxxxxxxxxxxx", 0},
                                           PlaceRow{"DosLineEnds", {"-OD"}, "11:9:t", "xxxxxxxxxxxa\r\nb\r\nc\r\n", 0},
                                           PlaceRow{"Descending", {"-d"}, "2:6:t", "xxc\nb\na\nxxxxxxxxxxxx", 0},
                                           PlaceRow{"TooFewBytes", {}, "4:7:t", "xxxxa\nb\nc\nxxxxxxxxxx", 1},
                                           PlaceRow{"TooManyBytes", {}, "4:5:t", "xxxxa\nb\nc\nxxxxxxxxxx", 1},
                                           PlaceRow{"NoSuchFile", {}, "0:6:none", std::string(20, 'x'), 1}),
                         [](const ::testing::TestParamInfo<PlaceRow>& info) { return std::string(info.param.name); });

// The join opened first: the temporary file beside the output is gone and
// the output as it was when the caller gives up, by closing standard input
// or by a signal, before the ranges are placed.
TEST(ClusterOpenedFirst, LeavesNothingWhenTheCallerGivesUp) {
  for (const int signal : {0, SIGTERM, SIGINT}) {
    TempDir dir;
    dir.Write("in.txt", kInput);
    dir.Write("out.txt", "earlier\n");
    LirkProcess join(dir, {"-v", "in.txt", "out.txt", "--join-from=join", "--open-first=1"});
    const std::string named = join.ReadUntil("\n");
    ASSERT_GT(named.size(), 1U) << signal;
    EXPECT_EQ(access(named.substr(0, named.size() - 1).c_str(), F_OK), 0) << signal;
    if (signal == 0) {
      join.CloseInput();
      EXPECT_EQ(join.Wait(), 1);
      EXPECT_EQ(join.console(), named);
    } else {
      join.Signal(signal);
      const int status = join.Wait();
      EXPECT_TRUE(join.EndSignal() == signal || status == 2) << signal << ": " << status;
    }
    EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{}) << signal;
    EXPECT_EQ(dir.Read("out.txt"), "earlier\n") << signal;
  }
}

// A read-only target is replaced by a run as ever, through a temporary file
// with its mode; the workers could not open that file to place ranges in it.
TEST(ClusterOpenedFirst, NamesNoFileForAReadOnlyTarget) {
  TempDir dir;
  dir.Write("in.txt", kInput);
  dir.Write("out.txt", "earlier\n");
  RunOptions options;
  options.unprivileged = true;
  constexpr uid_t Nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.At("out.txt").c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  }
  ASSERT_EQ(chmod(dir.At("out.txt").c_str(), 0444), 0);
  LirkProcess join(dir, {"-v", "in.txt", "out.txt", "--join-from=join", "--open-first=1"}, options);
  EXPECT_EQ(join.ReadUntil("\n"), "\n");
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
  join.CloseInput();
  EXPECT_EQ(join.Wait(), 1);
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(dir.Read("out.txt"), "earlier\n");
}

// Where the output cannot take the ranges in place (standard output, an
// appended file, a step after the sort), the join opens nothing and says so
// with an empty name.
TEST(ClusterOpenedFirst, NamesNoFileWhereTheOutputCannotTakeTheRanges) {
  const std::vector<std::vector<std::string>> rows = {
      {"-v", "-A", "in.txt", "out.txt"}, {"-v", "-E", "in.txt", "out.txt"}, {"-v", "-qa", "in.txt", "out.txt"}};
  for (const std::vector<std::string>& row : rows) {
    TempDir dir;
    dir.Write("in.txt", kInput);
    dir.Write("out.txt", "earlier\n");
    std::vector<std::string> args = row;
    args.insert(args.end(), {"--join-from=join", "--open-first=1"});
    LirkProcess join(dir, args);
    EXPECT_EQ(join.ReadUntil("\n"), "\n") << row[1];
    EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{}) << row[1];
    join.CloseInput();
    EXPECT_EQ(join.Wait(), 1) << row[1];
    EXPECT_EQ(dir.Read("out.txt"), "earlier\n") << row[1];
  }
}

}  // namespace
