// Fuzzes whole runs in-process. A case is parts between lines "%%": the
// arguments (one a line, or a line of choices from tables), the answers on
// standard input, the input file in.txt, a second input in2.txt, the
// strings file ign.txt and, when there is a sixth part, the collation table
// lirk.chr. Each case runs twice, each time in a fresh folder; both runs
// must end alike and leave nothing open.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "cli/console_input.h"
#include "cli/switch_values.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "fuzz_support.h"

namespace {

using lirkfuzz::Check;

// Enough arguments for every switch, the names and the keywords.
constexpr std::size_t MaxArguments = 64;

// The files a case's parts are written to, in the order of the parts.
const char* const PartFiles[] = {"answers", "in.txt", "in2.txt", "ign.txt", "lirk.chr"};

struct Outcome {
  int status = 0;
  std::string console;
  std::map<std::string, std::string> files;
};

std::string ConsolePath;
unsigned CaseNumber = 0;

// No name can leave the case's folder: a slash becomes an underscore.
std::string Confined(std::string_view bytes) {
  std::string text(bytes);
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

// An argument line that begins with this byte is a list of choices from the
// tables below: a switch letter and its value (two bytes), or a word (one).
constexpr char ChoiceLine = '\x01';

// Every switch letter, the quiet switch, and some that are not defined.
constexpr char SwitchLetters[] = "aAbBcCdeEfghiIjJlmnNoOpPqQrsStuUVwWxXyYzZvD?-";
// A value longer than every buffer it is copied into.
constexpr char LongValue[] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx,1";
// clang-format off
const char* const SwitchValues[] = {
    "", "0", "1", "2", "3", "5", "-1", "2147483647", "-2147483648", "99999999999", ",", "1,0", "0,0", "2,3",
    "1,2147483647", "2147483647,2147483647", "-1,-1", "3,99999999999", "+", "+x", "@ign.txt", "@missing.txt", "@",
    "x", "ab", "\x84\x94", LongValue, "d", "M", "u", "4", "6", "7", "10", "12", "2,0", "3,1"};
// clang-format on
const char* const Words[] = {"in.txt",  "in2.txt",  "missing.txt", "out.txt", "ign.txt", "from",
                             "to",      "colstart", "COLSTART",    "nocase",  "NoCase",  "numeric",
                             "NUMERIC", "12",       "0",           "",        "?"};

void AddChoices(std::string_view bytes, std::vector<std::string>& args) {
  constexpr std::size_t Letters = sizeof SwitchLetters - 1;
  constexpr std::size_t Kinds = Letters + std::size(Words);
  for (std::size_t i = 0; i < bytes.size() && args.size() < MaxArguments; ++i) {
    const std::size_t kind = static_cast<unsigned char>(bytes[i]) % Kinds;
    if (kind >= Letters) {
      args.emplace_back(Words[kind - Letters]);
      continue;
    }
    const std::size_t value =
        i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) % std::size(SwitchValues) : 0;
    args.push_back(std::string("-") + SwitchLetters[kind] + SwitchValues[value]);
  }
}

std::vector<std::string> ArgumentLines(std::string_view part) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < part.size() && args.size() < MaxArguments) {
    std::size_t end = part.find('\n', start);
    if (end == std::string_view::npos) end = part.size();
    const std::string_view line = part.substr(start, end - start);
    if (!line.empty() && line[0] == ChoiceLine) {
      AddChoices(line.substr(1), args);
    } else {
      args.push_back(Confined(line));
    }
    start = end + 1;
  }
  return args;
}

std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    files[name] = lirkfuzz::ReadFile(folder + "/" + name);
  }
  closedir(dir);
  return files;
}

// The stand-in for an input that is written over: the input's name, ".lirk-"
// and six characters. A name the case itself gives is not one.
bool IsTemporaryOutput(const std::string& name, const std::map<std::string, std::string>& files,
                       std::string_view caseText) {
  constexpr std::string_view Mark = ".lirk-";
  constexpr std::size_t Random = 6;
  if (name.size() < Mark.size() + Random + 1) return false;
  const std::size_t at = name.size() - Random - Mark.size();
  if (name.compare(at, Mark.size(), Mark) != 0) return false;
  return files.count(name.substr(0, at)) != 0 && caseText.find(name) == std::string_view::npos;
}

// Everything a run holds is released and closed when it ends.
void CheckRunLeftNothing(const std::map<std::string, std::string>& files, std::string_view caseText) {
  Check(InputFd == -1, "the input descriptor is still marked open");
  Check(OutputFd == -1, "the output descriptor is still marked open");
  for (const TempName& name : TempNames) Check(name.active == 0, "a temporary output file is still marked active");
  Check(AppendFd == -1, "an appended file is still marked open");
  Check(CurrentAnswerSource() == stdin, "answers are still read from another source");
  const std::string left = lirkfuzz::DescriptorsUnder(lirkfuzz::PrivateFolder());
  Check(left.empty(), "a run left a file open", [&] { return left; });
  for (const auto& file : files) {
    Check(!IsTemporaryOutput(file.first, files, caseText), "a temporary output file was left behind",
          [&] { return file.first; });
  }
}

Outcome RunCase(const std::vector<std::string>& args, const std::vector<std::string_view>& parts,
                std::string_view caseText) {
  const std::string folder = lirkfuzz::PrivateFolder() + "/case" + std::to_string(CaseNumber++);
  lirkfuzz::MakeFolder(folder);
  if (chdir(folder.c_str()) != 0) lirkfuzz::Fail("cannot enter the case folder", folder);
  for (std::size_t i = 0; i < std::size(PartFiles); ++i) {
    if (i + 1 >= parts.size()) break;
    lirkfuzz::WriteFile(PartFiles[i], i == 0 ? Confined(parts[i + 1]) : std::string(parts[i + 1]));
  }
  if (parts.size() < 2) lirkfuzz::WriteFile(PartFiles[0], "");
  if (std::freopen(PartFiles[0], "rb", stdin) == nullptr) lirkfuzz::Fail("cannot read the answers");
  std::vector<std::string> argvText{"lirk"};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Outcome outcome;
  outcome.status = RunLirk(static_cast<int>(argvText.size()), argv.data());
  std::fflush(stdout);
  if (std::freopen("/dev/null", "rb", stdin) == nullptr) lirkfuzz::Fail("cannot reset standard input");
  outcome.console = lirkfuzz::ReadFile(ConsolePath);
  if (ftruncate(STDOUT_FILENO, 0) != 0) lirkfuzz::Fail("cannot empty the console file");
  outcome.files = FilesIn(folder);
  Check(outcome.status == 0 || outcome.status == 1, "a run ended with a status other than 0 or 1",
        [&] { return std::to_string(outcome.status); });
  if (chdir(lirkfuzz::StartFolder().c_str()) != 0) lirkfuzz::Fail("cannot leave the case folder");
  lirkfuzz::RemoveTree(folder);
  CheckRunLeftNothing(outcome.files, caseText);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  lirkfuzz::KeepArtifactsInStartFolder(argc, argv);
  // The console goes to a file of the private folder, emptied after every run.
  ConsolePath = lirkfuzz::PrivateFolder() + "/console";
  std::fflush(stdout);
  const int console = open(ConsolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  if (console < 0 || dup2(console, STDOUT_FILENO) < 0) lirkfuzz::Fail("cannot open the console file");
  close(console);
  if (std::freopen("/dev/null", "rb", stdin) == nullptr) lirkfuzz::Fail("cannot reset standard input");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = lirkfuzz::SplitSections(text);
  const std::vector<std::string> args = ArgumentLines(parts[0]);
  // Names the case gives, as the run sees them.
  const std::string names = Confined(text);
  const Outcome first = RunCase(args, parts, names);
  const Outcome second = RunCase(args, parts, names);
  Check(first.status == second.status, "a second run of the case ended with another status: state survived a run");
  Check(first.console == second.console, "a second run of the case printed otherwise: state survived a run",
        [&] { return lirkfuzz::Visible(first.console) + "\n---\n" + lirkfuzz::Visible(second.console); });
  Check(first.files == second.files, "a second run of the case left other files: state survived a run");
  return 0;
}
