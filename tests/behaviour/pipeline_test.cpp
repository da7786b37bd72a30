// Whole runs in shell pipelines: "-" for standard input and output, outputs
// that are standard output by another name, the console on standard error
// while the data goes to standard output, questions without a terminal,
// a reader that stops early, --help, --version and the table by name.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_help.h"
#include "support/lirk_runner.h"
#include "support/pseudo_terminal.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

using lirktest::FileSpec;
using lirktest::kAbsent;
using lirktest::kBanner;
using lirktest::kEnd;
using lirktest::kNothingDeleted;
using lirktest::kSorting;
using lirktest::kWriting;
using lirktest::Visible;

// The search path handed to every shell run. It only has to find tools such as cat, od, head and
// setsid; the program is called as ./lirk, so no lirk elsewhere on the machine can be picked up.
const std::string kShellPath = "/usr/bin:/bin";

// Opening of the message for a question that nobody can answer. Each row adds what was being
// asked, a full stop and kEnd, so a question ending the run with the wrong subject is caught too.
const std::string kNoTerminal =
    "\nDie Daten kommen von der Standardeingabe, und es gibt kein Terminal f\x81r die Frage";
const std::string kTableUnreadable = "Die Sortiertabelle ";
// The row completes it with the default name and "): ". For an input of - that default is -.lirk.
const std::string kAskOutput = "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> ";
const std::string kSavedAsDash = "Die Datei wurde unter dem Namen - gespeichert.\n";
// Fits inputs of which two lines stay: kRepeats holds a, a, b, and both -E and -qa take one line
// out of it.
const std::string kStillLines = "Die Datei enth\x84lt jetzt noch 2 Zeilen\n";
// The literal is broken off after \x81 because f and e are hex digits: written in one piece, the
// escape would swallow the first letters of "fen".
const std::string kUndefinedTables =
    "\nEs wurden Schalter gesetzt, die nicht definiert sind.\nDie Option --tables gibt es nicht.\nBitte pr\x81"
    "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n" +
    clitest::kUsage;

// UTF-8 lines that each table puts in an order of its own.
const std::string kWords = "B\xC3\xA4r\nBahn\nBar\nBaer\n";
// Plain byte values decide: e (0x65) before h (0x68) before r (0x72), and the first byte of the
// umlaut, 0xC3, behind all of them.
const std::string kByteOrder = "Baer\nBahn\nBar\nB\xC3\xA4r\n";
// Bär and Bar compare equal here; the expected text has them in the order of kWords, Bär first,
// where byte values would put Bar first.
const std::string kUmlautAsA = "Baer\nBahn\nB\xC3\xA4r\nBar\n";   // ä counts as a
// Now Bär ties with Baer, and again the one that comes first in kWords leads. The three orders
// differ from each other, so the output alone tells which table was in use.
const std::string kUmlautAsAe = "B\xC3\xA4r\nBaer\nBahn\nBar\n";  // ä counts as ae
// The whole table is this one line. The rows that load it expect kUmlautAsA.
const std::string kTableUmlautAsA = "\xC3\xA4 a\n";

// The full help with its pauses left out, and what --help adds to it.
std::string LongHelp() {
  // Starts from the text of the paged help, so a change there reaches the --help row by itself;
  // only the part appended below has to be kept in step by hand.
  std::string help = clitest::kFullHelp;
  const std::string pause = "Enter ...";
  // The search starts over from the beginning after each erase and the loop ends when no pause is
  // left. The pause text must not be empty, or find would succeed forever.
  for (std::size_t at; (at = help.find(pause)) != std::string::npos;) help.erase(at, pause.size());
  // Several literals below are cut right after an umlaut, as in "h\x94" "chstens". The letters a
  // to f would otherwise be read as more digits of the hex escape; before other letters, as in
  // "Schl\x81ssel", no cut is needed.
  return help +
         "\n-\tals Eingabedatei die Standardeingabe (in einer Liste von -j einmal),\n"
         "\tals Ausgabedatei die Standardausgabe. Geht eine Ausgabe zur\n"
         "\tStandardausgabe (auch /dev/stdout), kommen alle Meldungen auf die\n"
         "\tStandardfehlerausgabe; liest lirk die Standardeingabe, kommen die\n"
         "\tAntworten vom Terminal, ohne Terminal endet eine Frage den Lauf (Status 1)\n"
         "--table=file\tsortiert mit der Tabelle file statt lirk.chr; gibt es keine\n"
         "\tDatei file, wird sie unter den installierten Tabellen gesucht\n"
         "\t(share/lirk/file.chr). --table=none sortiert nach Bytewerten;\n"
         "\tohne --table gilt LIRK_TABLE\n"
         "--memory=gr\x94\xE1"
         "e\tso viel Arbeitsspeicher darf lirk belegen (Bytes, K, M, G\n"
         "\toder n%); ohne --memory gilt LIRK_MEMORY, sonst drei Viertel des beim\n"
         "\tStart freien Speichers, h\x94"
         "chstens die H\x84lfte des eingebauten. Eine\n"
         "\tgr\x94\xE1"
         "ere Datei wird in Teilen mit Hilfsdateien sortiert\n"
         "--temp-dir=ordner\tOrdner der Hilfsdateien (sonst TMPDIR, sonst /tmp)\n"
         "--field=n[,m]\tsortiert nach den Feldern n bis m (ohne m bis zum Zeilenende);\n"
         "\tein Feld ist ein Wort mit den Leerzeichen und Tabs davor, mit\n"
         "--separator=c\tder Text zwischen zwei Bytes c (\\t: Tab). Zeilen mit gleichem\n"
         "\tSchl\x81ssel behalten ihre Reihenfolge; nicht mit -c, -C, -y oder -Z\n"
         "--parallel=n\th\x94"
         "chstens n Threads; ohne --parallel gilt LIRK_THREADS, sonst\n"
         "\tdie Zahl der Prozessoren (h\x94"
         "chstens 8)\n"
         "--console=utf8\tMeldungen in UTF-8, --console=cp437 in Codepage 437, wohin\n"
         "\tsie auch gehen; ohne --console gilt LIRK_CONSOLE, sonst UTF-8 am Terminal\n"
         "--cluster-plan, --piece=n:von:bis, --splitters=datei, --ranges=k,\n"
         "--inputs-from=liste, --join-from=liste, --output-to=name, --counts=datei,\n"
         "--place-at=ab:bytes:datei, --open-first=fd\n"
         "\tdie Schritte von lirk-cluster, das lirk auf mehrere Rechner verteilt\n"
         "--help\tdiese Hilfe ohne Pausen\n"
         "--version\tName, Version und Zweck des Programms\n"
         "Ein Leser der Standardausgabe, der vor dem Ende aufh\x94rt, beendet lirk\n"
         "sofort und ohne Meldung (Signal SIGPIPE, Status 141 in der Shell)\n";
}

// A folder with the program as ./lirk beside the given files: it reads the
// table ./lirk.chr when there is one.
class ShellFolder {
 public:
  // A symbolic link, so LIRK_BINARY has to be an absolute path: a relative target would be looked
  // up from the temporary folder. The name lirk is taken by the link, which means no row may list
  // a file of that name.
  explicit ShellFolder(const std::vector<FileSpec>& files) {
    fs::create_symlink(LIRK_BINARY, dir_.At("lirk"));
    for (const FileSpec& file : files) dir_.Write(file.name, file.bytes);
  }
  // Calls on one object share the folder, so files of an earlier run are still there for the next.
  // Some tests below build on that to compare two results; others take a second ShellFolder to
  // avoid it.
  lirktest::ShellRun Run(const std::string& command) const {
    return lirktest::RunShell(dir_.path(), command, kShellPath);
  }
  const lirktest::TempDir& dir() const { return dir_; }

 private:
  lirktest::TempDir dir_;
};

// Rows are filled by position, and what stands at the end can be left off thanks to the defaults.
// A new field belongs at the end, or the values of every row shift.
struct PipeCase {
  std::string name;
  std::vector<FileSpec> files;
  std::string command;   ///< run by /bin/sh in the folder, standard input /dev/null
  // Belongs to the command as a whole: behind "| cat" it is what cat passes on, and it stays empty
  // where the command itself sends standard output to a file, whose content is then listed in
  // expect.
  std::string out;       ///< exact standard output of the command
  std::string err = "";  ///< exact standard error of the command
  // The shell gives the status of the last command in a pipeline. A row that is to check the
  // status of lirk itself therefore keeps lirk last, as the /dev/full rows do with a redirection
  // in place of a pipe.
  int status = 0;
  std::vector<FileSpec> expect = {};  ///< files afterwards; kAbsent: must not exist
};

// GoogleTest finds this by the argument type, which is why it stands in the same namespace.
// Failures then show the row name in place of a dump of the struct.
void PrintTo(const PipeCase& row, std::ostream* os) { *os << row.name; }

class PipeRuns : public ::testing::TestWithParam<PipeCase> {};

// One body serves the three tables below. Everything is checked with EXPECT, so a failing row
// reports its output, messages, status and files together and not just the first difference.
TEST_P(PipeRuns, DataOutConsoleErrorsAndStatus) {
  const PipeCase& row = GetParam();
  // A new folder for each row, so no file left by one row can raise the overwrite question in
  // another.
  ShellFolder folder(row.files);
  const lirktest::ShellRun run = folder.Run(row.command);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(Visible(run.console), Visible(row.out));
  EXPECT_EQ(Visible(run.errors), Visible(row.err));
  EXPECT_EQ(run.status, row.status);
  for (const FileSpec& file : row.expect) {
    // kAbsent is a marker kept in the bytes field, not content, so it has to be tested before the
    // file is read and compared.
    if (file.bytes == kAbsent) {
      EXPECT_FALSE(folder.dir().Exists(file.name)) << file.name << " must not exist";
    } else {
      EXPECT_EQ(Visible(folder.dir().Read(file.name)), Visible(file.bytes)) << file.name;
    }
  }
}

// Stored in the wrong order, so that a run which merely copies its input does not pass for one
// that sorts.
const std::vector<FileSpec> kIn = {{"in.txt", "b\na\n"}};
// One repeated line: -E keeps a and b and sets one a aside, while -qa keeps both a lines and moves
// b.
const std::vector<FileSpec> kRepeats = {{"d.txt", "a\na\nb\n"}};
// The table is named t.chr and not lirk.chr, so it has no effect until a row names it. That is why
// a run with an empty LIRK_TABLE expects kByteOrder although the file lies in the folder.
const std::vector<FileSpec> kWordFiles = {{"u.txt", kWords}, {"t.chr", kTableUmlautAsA}};

// clang-format off
const PipeCase kNameCases[] = {
    {"StandardInToStandardOut", {}, "printf 'b\\na\\nc\\n' | ./lirk -v - - | od -c",
     "0000000   a  \\n   b  \\n   c  \\n\n0000006\n", kNothingDeleted},
    {"VerboseReportsAllOnErrors", {}, "printf 'b\\na\\n' | ./lirk - -", "a\nb\n",
     kBanner + "Die Datei - wurde geladen. Sie enth\x84lt 2 Zeilen.\n" + kSorting + kNothingDeleted + kWriting +
         kSavedAsDash},
    {"FileToDash", kIn, "./lirk -v in.txt - | cat", "a\nb\n", kNothingDeleted},
    {"FileToDevStdout", kIn, "./lirk -v in.txt /dev/stdout | cat", "a\nb\n", kNothingDeleted},
    {"FileToDevFdOne", kIn, "./lirk -v in.txt /dev/fd/1 | cat", "a\nb\n", kNothingDeleted},
    {"NameOfTheFileStandardOutIs", kIn, "./lirk -v in.txt out.txt > out.txt", "", kNothingDeleted, 0,
     {{"out.txt", "a\nb\n"}}},
    {"NoOverwriteQuestionForStandardOut", kIn, "./lirk in.txt /dev/stdout | cat", "a\nb\n",
     kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\n" + kSorting + kNothingDeleted + kWriting +
         "Die Datei wurde unter dem Namen /dev/stdout gespeichert.\n"},
    {"AppendedWhereStandardOutStands", {{"in.txt", "b\na\n"}, {"log.txt", "x\n"}},
     "./lirk -v -A in.txt - >> log.txt", "", kNothingDeleted, 0, {{"log.txt", "x\na\nb\n"}}},
    {"WrittenWhereStandardOutStands", {{"in.txt", "b\na\n"}, {"log.txt", "x\n"}}, "./lirk -v in.txt - >> log.txt",
     "", kNothingDeleted, 0, {{"log.txt", "x\na\nb\n"}}},
    {"DeletedLinesWhereStandardOutStands", {{"d.txt", "a\na\nb\n"}, {"out.txt.dbl", "old\n"}},
     "./lirk -v -E -W d.txt out.txt >> out.txt.dbl", "", kStillLines, 0,
     {{"out.txt", "a\nb\n"}, {"out.txt.dbl", "old\na\n"}}},
    {"StandardInInAJoinList", kIn, "printf 'c\\n' | ./lirk -v -j2 in.txt - -", "a\nb\nc\n", kNothingDeleted},
    {"StandardInTwiceInAJoinList", {}, "./lirk -v -j2 - - out.txt",
     "\nDie Standardeingabe (-) kann nur einmal gelesen werden.\n" + kEnd, "", 1, {{"out.txt", kAbsent}}},
    {"OverwriteInputOfStandardIn", {}, "printf 'b\\na\\n' | ./lirk -v -o -", "a\nb\n", kNothingDeleted},
    {"DashTypedAtTheInputQuestion", kIn, "printf -- '-\\nc\\n' | ./lirk -v -j2 in.txt to out.txt",
     "\nBitte den Namen des 2. zu\nsortierenden Files angeben: " + kNothingDeleted, "", 0,
     {{"out.txt", "a\nb\nc\n"}}},
    {"StandardInRedirectedFromAFile", kIn, "./lirk -v - - < in.txt", "a\nb\n", kNothingDeleted},
    {"StandardInReadFromWhereItStands", {{"in.txt", "skip\nb\na\n"}}, "{ read first; ./lirk -v - -; } < in.txt",
     "a\nb\n", kNothingDeleted},
    {"AnswersFromStandardInWhenItCarriesNoData", {{"in.txt", "c\nb\na\n"}}, "printf '2\\n' | ./lirk -v -f in.txt -",
     "c\na\nb\n", "Bitte die erste Zeilennummer\ndes zu sortierenden Bereichs angeben: " + kNothingDeleted},
    {"DeletedLinesToStandardOut", kRepeats, "ln -s /dev/stdout out.txt.dbl && ./lirk -v -E -W d.txt out.txt | cat",
     "a\n", kStillLines, 0, {{"out.txt", "a\nb\n"}}},
    {"SideFileToStandardOut", kRepeats, "ln -s /dev/stdout out.txt.ohne && ./lirk -v -qa d.txt out.txt | cat",
     "b\n", "2.file schreiben\nEs wurden 1 Zeilen in das File out.txt.ohne geschrieben.\n" + kStillLines, 0,
     {{"out.txt", "a\na\n"}}},
    {"TwoOutputsOnStandardOut", kRepeats, "ln -s out.txt out.txt.dbl && ./lirk -v -E -W d.txt out.txt > out.txt",
     "", "\nNur eine Ausgabe kann die Standardausgabe sein.\n" + kEnd, 1, {{"out.txt", ""}}},
    {"FailedWriteToStandardOut", kIn, "./lirk -v in.txt - > /dev/full", "",
     kNothingDeleted + "Die Datei - konnte nicht gespeichert werden.\n", 1},
    {"FailedWriteOfDeletedLinesToStandardOut", kRepeats,
     "ln -s /dev/stdout out.txt.dbl && ./lirk -v -E -W d.txt out.txt > /dev/full", "",
     "Die Datei out.txt.dbl konnte nicht gespeichert werden.\n", 1, {{"out.txt", kAbsent}}},
    {"ConsoleStaysOnStandardOutOtherwise", kIn, "printf 'b\\na\\n' | ./lirk -v - out.txt", kNothingDeleted, "", 0,
     {{"out.txt", "a\nb\n"}}},
};

// The table rows pin down which choice wins: --table, then LIRK_TABLE, then lirk.chr beside the
// program, then byte values. OptionWinsOverEnvironment puts a missing file in LIRK_TABLE, which
// ends the run with status 1 when it stands alone, so success shows that the variable was passed
// over. Rows that write to - expect messages on standard error; MissingTable writes to out.txt and
// expects its message on standard output.
const PipeCase kWordCases[] = {
    {"Help", {}, "./lirk --help", LongHelp(), ""},
    {"HelpBehindOtherArguments", kIn, "./lirk -v in.txt out.txt --help", LongHelp(), "", 0, {{"out.txt", kAbsent}}},
    {"Version", {}, "./lirk --version", "lirk 2005\nsortiert und filtert zeilenorientierte Textdateien\n", ""},
    {"OtherDoubleDashWord", {}, "./lirk -v --tables", kUndefinedTables, "", 1},
    {"TableByPath", kWordFiles, "./lirk -v --table=./t.chr u.txt -", kUmlautAsA, kNothingDeleted},
    {"TableFromTheEnvironment", kWordFiles, "LIRK_TABLE=./t.chr ./lirk -v u.txt -", kUmlautAsA, kNothingDeleted},
    {"OptionWinsOverEnvironment", kWordFiles, "LIRK_TABLE=./missing.chr ./lirk -v --table=./t.chr u.txt -",
     kUmlautAsA, kNothingDeleted},
    {"EmptyEnvironmentNamesNoTable", kWordFiles, "LIRK_TABLE= ./lirk -v u.txt -", kByteOrder, kNothingDeleted},
    {"InstalledTableByName", kWordFiles, "./lirk -v --table=de-din2-utf8 u.txt -", kUmlautAsAe, kNothingDeleted},
    {"InstalledTableByFileName", kWordFiles, "./lirk -v --table=de-din1-utf8.chr u.txt -", kUmlautAsA,
     kNothingDeleted},
    {"InstalledTableFromTheEnvironment", kWordFiles, "LIRK_TABLE=de-din2-utf8 ./lirk -v u.txt -", kUmlautAsAe,
     kNothingDeleted},
    {"NoneBeatsTheTableBesideTheProgram", {{"u.txt", kWords}, {"lirk.chr", kTableUmlautAsA}},
     "./lirk -v --table=none u.txt -", kByteOrder, kNothingDeleted},
    {"TableBesideTheProgramWithoutAChoice", {{"u.txt", kWords}, {"lirk.chr", kTableUmlautAsA}},
     "./lirk -v u.txt -", kUmlautAsA, kNothingDeleted},
    {"MissingTable", kWordFiles, "./lirk -v --table=./missing.chr u.txt out.txt",
     kTableUnreadable + "./missing.chr konnte nicht gelesen werden.\n" + kEnd, "", 1, {{"out.txt", kAbsent}}},
    {"MissingTableFromTheEnvironment", kWordFiles, "LIRK_TABLE=./missing.chr ./lirk -v u.txt -", "",
     kTableUnreadable + "./missing.chr konnte nicht gelesen werden.\n" + kEnd, 1},
    {"FolderAsTable", kWordFiles, "mkdir folder && ./lirk -v --table=./folder u.txt -", "",
     kTableUnreadable + "./folder konnte nicht gelesen werden.\n" + kEnd, 1},
    {"UnknownInstalledName", kWordFiles, "./lirk -v --table=de-nowhere u.txt -", "",
     kTableUnreadable + "de-nowhere gibt es weder als Datei im aktuellen Ordner noch unter den installierten "
     "Tabellen.\n" + kEnd, 1},
    // A name is a file where there is one; a bare name without one is an
    // installed table.
    {"TableInTheCurrentFolder", kWordFiles, "./lirk -v --table=t.chr u.txt -", kUmlautAsA, kNothingDeleted},
    {"TableInASubfolder", kWordFiles, "mkdir sub && mv t.chr sub && ./lirk -v --table=sub/t.chr u.txt -",
     kUmlautAsA, kNothingDeleted},
    {"TableInTheCurrentFolderFromTheEnvironment", kWordFiles, "LIRK_TABLE=t.chr ./lirk -v u.txt -", kUmlautAsA,
     kNothingDeleted},
    {"FileBeatsTheInstalledTableOfItsName", {{"u.txt", kWords}, {"de-din2-utf8.chr", kTableUmlautAsA}},
     "./lirk -v --table=de-din2-utf8.chr u.txt -", kUmlautAsA, kNothingDeleted},
    {"FolderOfTheNameIsNoTable", {{"u.txt", kWords}},
     "mkdir de-din2-utf8 && ./lirk -v --table=de-din2-utf8 u.txt -", kUmlautAsAe, kNothingDeleted},
};

// Under setsid the run has no terminal: a question that standard input,
// which carries the data, cannot answer ends the run before anything is written.
const PipeCase kNoTerminalCases[] = {
    {"SwitchValue", {}, "printf 'b\\n' | setsid -w ./lirk -v -c - out.txt",
     "\nBitte geben Sie die Spalte ein,\nnach der sortiert werden soll: " + kNoTerminal +
         " nach dem Wert von -c.\n" + kEnd, "", 1, {{"out.txt", kAbsent}}},
    {"IgnoreStrings", {}, "printf 'b\\n' | setsid -w ./lirk -v -i - out.txt",
     "Bitte den zu ignorierenden String angeben: " + kNoTerminal + " nach dem Wert von -i.\n" + kEnd, "", 1,
     {{"out.txt", kAbsent}}},
    {"InputName", {}, "printf 'b\\n' | setsid -w ./lirk -v -j2 - to out.txt",
     "\nBitte den Namen des 2. zu\nsortierenden Files angeben: " + kNoTerminal +
         " nach dem Namen der Eingabedatei.\n" + kEnd, "", 1, {{"out.txt", kAbsent}}},
    {"OutputName", {}, "printf 'b\\n' | setsid -w ./lirk -v -",
     kAskOutput + "-.lirk): " + kNoTerminal + " nach dem Namen der Ausgabedatei.\n" + kEnd, "", 1,
     {{"-.lirk", kAbsent}}},
    {"Overwrite", {{"out.txt", "old\n"}}, "printf 'b\\n' | setsid -w ./lirk - out.txt",
     kBanner + "Die Datei out.txt existiert bereits.\nM\x94" "chten Sie die Datei \x81" "berschreiben (Y = Ja) ? " +
         kNoTerminal + ", ob out.txt \x81" "berschrieben werden soll.\n" + kEnd, "", 1, {{"out.txt", "old\n"}}},
    {"MissingJoinedFile", {}, "printf 'b\\n' | setsid -w ./lirk -j2 - nothere.txt out.txt",
     kBanner + "Die Datei - wurde geladen. Sie enth\x84lt 1 Zeilen.\n\nDie Datei nothere.txt konnte nicht gefunden "
         "werden.\nM\x94" "chten Sie den (N)amen \x84ndern, (I)gnorieren oder (A)bbrechen? " + kNoTerminal +
         " nach der fehlenden Datei nothere.txt.\n" + kEnd, "", 1, {{"out.txt", kAbsent}}},
    {"OtherOutputName", {}, "printf 'b\\n' | setsid -w ./lirk - nodir/out.txt",
     kBanner + "Die Datei - wurde geladen. Sie enth\x84lt 1 Zeilen.\n" + lirktest::kNothingDeleted +
         "Die Datei nodir/out.txt konnte nicht gespeichert werden.\nM\x94" "chten Sie den (N)amen \x84ndern, "
         "(I)gnorieren oder (A)bbrechen? " + kNoTerminal + " nach einem anderen Namen f\x81r nodir/out.txt.\n" + kEnd,
     "", 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Names, PipeRuns, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return info.param.name; });
// The row name becomes part of the test name. It may hold only letters, digits and underscores and
// must be unique within its table; the first argument keeps the tables apart.
INSTANTIATE_TEST_SUITE_P(Words, PipeRuns, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(NoTerminal, PipeRuns, ::testing::ValuesIn(kNoTerminalCases),
                         [](const auto& info) { return info.param.name; });

// A run whose output is standard output by the name of a file puts on
// standard error the very bytes that the same run, with standard output
// elsewhere, writes to its console file; the files it writes are the same.
struct MovedConsoleCase {
  std::string name;
  std::vector<FileSpec> files;
  // Pasted into a shell command as it stands, with the redirection added behind it, so it must not
  // contain a redirection of standard output.
  std::string arguments;
  std::string standardOut;  ///< the output that standard output is the file of
  // Compared between the two folders after the runs. The file named in standardOut is listed too,
  // since its bytes arrive through the redirection in one run and through the file name in the
  // other.
  std::vector<std::string> written;
};

void PrintTo(const MovedConsoleCase& row, std::ostream* os) { *os << row.name; }

class MovedConsole : public ::testing::TestWithParam<MovedConsoleCase> {};

// The second run is the yardstick, so no message text is spelled out here: a changed wording moves
// both sides, and only a difference between the two ways of running fails.
TEST_P(MovedConsole, SameBytesAsTheConsoleInAFile) {
  const MovedConsoleCase& row = GetParam();
  ShellFolder moved(row.files);
  const lirktest::ShellRun run = moved.Run("./lirk " + row.arguments + " > " + row.standardOut);
  // A second folder, because the first run leaves out.txt and its side files behind. Without -v
  // the second run would ask before replacing them, and its console would differ for that reason
  // alone.
  ShellFolder inFile(row.files);
  const lirktest::ShellRun reference = inFile.Run("./lirk " + row.arguments + " > console.txt");
  EXPECT_EQ(run.status, reference.status);
  EXPECT_EQ(Visible(run.errors), Visible(inFile.dir().Read("console.txt")));
  // Two empty consoles would also be equal; this makes sure that messages were compared at all.
  EXPECT_NE(run.errors, "");
  for (const std::string& name : row.written)
    EXPECT_EQ(Visible(moved.dir().Read(name)), Visible(inFile.dir().Read(name))) << name;
}

// Gives each row something to do: a second a for -E to delete, b and c without an a for -qa to
// move, and a first line that -f2 leaves outside the range.
const std::vector<FileSpec> kMixed = {{"d.txt", "b\na\n\na\nc\nab\n"}};

// clang-format off
const MovedConsoleCase kMovedCases[] = {
    {"OutputWithShownLines", kMixed, "-w -E d.txt out.txt", "out.txt", {"out.txt"}},
    {"OutputReversedInRange", kMixed, "-r -f2 d.txt out.txt", "out.txt", {"out.txt"}},
    {"DeletedLinesFile", kMixed, "-E -W d.txt out.txt", "out.txt.dbl", {"out.txt", "out.txt.dbl"}},
    {"SideFile", kMixed, "-qa d.txt out.txt", "out.txt.ohne", {"out.txt", "out.txt.ohne"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, MovedConsole, ::testing::ValuesIn(kMovedCases),
                         [](const auto& info) { return info.param.name; });

// Random lines with every kind of line end, far more than a pipe holds.
std::string LargeInput(std::size_t lines) {
  // The seed is fixed, so equal line counts give equal text in every run and a failure can be
  // repeated. Each line begins with "line ", so a lone \r is never followed by \n and cannot be
  // taken for half of a \r\n.
  std::string text;
  unsigned state = 12345;
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (std::size_t i = 0; i < lines; ++i) {
    // Unsigned arithmetic, so the overflow wraps by definition. The first step turns 12345 into
    // 3554416254 where unsigned has 32 bits.
    state = state * 1103515245 + 12345;
    text += "line " + std::to_string(state % 1000003) + ends[(state >> 16) % 3];
  }
  return text;
}

// A pipe has no size to ask for and cannot be rewound, unlike the named file, so the input has to
// be collected as it comes. Both outputs are files, which leaves the messages of both runs on
// standard output, where they can be compared.
TEST(Pipeline, StandardInGivesWhatTheSameBytesInAFileGive) {
  ShellFolder folder({{"big.txt", LargeInput(300000)}});
  const lirktest::ShellRun piped = folder.Run("cat big.txt | ./lirk -v -E - piped.txt");
  const lirktest::ShellRun named = folder.Run("./lirk -v -E big.txt named.txt");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(Visible(piped.console), Visible(named.console));
  const std::string result = folder.dir().Read("named.txt");
  // Guards the next comparison: two empty or cut-off results would be equal as well.
  EXPECT_GT(result.size(), 1000000u);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text on a failure.
  EXPECT_TRUE(folder.dir().Read("piped.txt") == result);
}

// A large file handed over as standard input after a first line was read
// from it is loaded from where it stands, also where it is large enough to be
// read in parts at once.
TEST(Pipeline, LargeStandardInReadFromWhereItStands) {
  const std::string rest = LargeInput(900000);
  // A floor of 9 MiB, 9437184 bytes. 900000 lines of about 12 bytes come to some 11 million; if
  // the generator is changed to shorter lines, the test stops here and does not go on with an
  // input too small for its purpose.
  ASSERT_GT(rest.size(), std::size_t{9} << 20);
  ShellFolder folder({{"big.txt", "first line, read by the shell\n" + rest}, {"rest.txt", rest}});
  // The braces let read and lirk share one open file. The shell leaves its position behind the
  // first line, at byte 30, and lirk must go on from there: starting at byte 0 would put one line
  // too many into handed.txt.
  const lirktest::ShellRun handed = folder.Run("{ read first; ./lirk -v - handed.txt; } < big.txt");
  const lirktest::ShellRun named = folder.Run("./lirk -v rest.txt named.txt");
  EXPECT_EQ(handed.status, 0);
  EXPECT_EQ(Visible(handed.console), Visible(named.console));
  EXPECT_TRUE(folder.dir().Read("handed.txt") == folder.dir().Read("named.txt"));
}

// With a terminal, the question of -f is answered there while the lines
// come through standard input.
TEST(Pipeline, QuestionsReadTheTerminalWhileStandardInCarriesData) {
  // The child needs a terminal of its own, as the one of the test run may be missing or belong to
  // a person. It is opened before the fork so that both processes hold it.
  lirktest::PseudoTerminal terminal;
  if (!terminal.Opened()) GTEST_SKIP() << "no pseudo-terminal to be had";
  lirktest::TempDir dir;
  int data[2];
  ASSERT_EQ(pipe(data), 0);
  const std::string out = dir.At("console.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own, with the pseudo-terminal as its terminal.
    setsid();
    // A terminal can be claimed only by the leader of a session that has none yet, hence the
    // setsid before it. The exit code 126 tells this failure apart from 127, a failed chdir or
    // exec.
    if (ioctl(terminal.terminal(), TIOCSCTTY, 0) != 0) _exit(126);
    dup2(data[0], STDIN_FILENO);
    const int console = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(console, STDOUT_FILENO);
    // The child inherited the writing end too. Left open, it would keep the pipe alive, and lirk
    // would wait for an end of input that never comes.
    close(data[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    // execl returns only when it fails. The closing null pointer needs its cast, since a variadic
    // call does not convert it to a pointer by itself.
    execl(LIRK_BINARY, "lirk", "-v", "-f", "-", "out.txt", static_cast<char*>(nullptr));
    // _exit and not exit: the copied process must not run the exit handlers of the test program or
    // flush its buffered output a second time.
    _exit(127);
  }
  close(data[0]);
  const std::string lines = "c\nb\na\n";
  const std::string answer = "2\n";
  // Six bytes fit into the pipe at once, so this does not block even if lirk has not started to
  // read.
  EXPECT_EQ(write(data[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // The end of the data: lirk sees it only when the last writing end is closed.
  close(data[1]);
  // Bytes written to this side arrive at the terminal as if typed. They wait there as a complete
  // line, so it does not matter whether the question has been asked yet.
  EXPECT_EQ(write(terminal.reader(), answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The answer 2 starts the range at the second line: c stays in front, and only b and a are
  // sorted.
  EXPECT_EQ(Visible(dir.Read("out.txt")), Visible("c\na\nb\n"));
  EXPECT_EQ(Visible(dir.Read("console.txt")),
            Visible("Bitte die erste Zeilennummer\ndes zu sortierenden Bereichs angeben: " + kNothingDeleted));
}

// Standard input redirected from the output file is an input like any
// other: the result replaces it through a temporary file, a new inode.
TEST(Pipeline, OutputOverTheFileOfStandardInGoesThroughATemporaryFile) {
  ShellFolder folder(kIn);
  struct stat first {};
  ASSERT_EQ(stat(folder.dir().At("in.txt").c_str(), &first), 0);
  // The shell opens in.txt for reading before lirk starts, so the old file stays in existence
  // through that descriptor even after its name points to the new one.
  const lirktest::ShellRun run = folder.Run("./lirk -v - in.txt < in.txt");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Visible(run.console), Visible(kNothingDeleted));
  EXPECT_EQ(folder.dir().Read("in.txt"), "a\nb\n");
  struct stat second {};
  ASSERT_EQ(stat(folder.dir().At("in.txt").c_str(), &second), 0);
  // The old inode is still in use while the temporary file is made, so its number cannot be handed
  // out again. Equal numbers would mean that the file was written in place.
  EXPECT_NE(first.st_ino, second.st_ino);
  EXPECT_EQ(lirktest::TemporaryFiles(folder.dir()), std::vector<std::string>{});
}

// A reader that stops early ends lirk at once and quietly, killed by
// SIGPIPE (141 in the shell), also where the shell had the signal ignored.
TEST(Pipeline, ClosedPipeEndsQuietlyAsKilledBySigpipe) {
  // The result must be far larger than a pipe can buffer; otherwise lirk could finish its writing
  // before head has gone, and no signal would come.
  ShellFolder folder({{"big.txt", LargeInput(300000)}});
  // A plain run into a file supplies the expected first line. ASSERT, because without it the
  // comparisons below would have nothing to go by.
  ASSERT_EQ(folder.Run("./lirk -v big.txt sorted.txt").status, 0);
  const std::string sorted = folder.dir().Read("sorted.txt");
  const std::string firstLine = sorted.substr(0, sorted.find('\n') + 1);
  // An ignored signal stays ignored across exec. In the second round lirk therefore inherits a
  // SIGPIPE that would not end it, and has to come to the same result all the same.
  for (const std::string& start : {std::string(), std::string("trap '' PIPE; ")}) {
    // The status of the pipeline is that of head, so the status of lirk is saved to a file inside
    // the braces. Its messages go to errors.txt, which leaves run.errors for what the shell itself
    // has to say.
    const lirktest::ShellRun run =
        folder.Run(start + "{ ./lirk -v big.txt - 2> errors.txt; echo $? > status.txt; } | head -n 1");
    EXPECT_EQ(run.console, firstLine) << start;
    EXPECT_EQ(run.errors, "") << start;
    // 128 plus 13, the number of SIGPIPE: the shell reports a death by signal this way. A run that
    // noticed the failed write and exited by itself would show its own status.
    EXPECT_EQ(folder.dir().Read("status.txt"), "141\n") << start;
    EXPECT_EQ(Visible(folder.dir().Read("errors.txt")), Visible(kNothingDeleted)) << start;
  }
}

}  // namespace
