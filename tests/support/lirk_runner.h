// Runs the built lirk as a user would: in a temporary folder of real files,
// with given standard input, capturing console bytes and exit status.
#pragma once

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lirktest {

/// The start of every verbose run's console output.
inline const std::string kBanner = "\nLirk v2005\n\n? f\x81r Hilfe; ^ zum Abbruch\n";
/// Console texts that many runs end with.
inline const std::string kNothingDeleted = "Es wurden keine Eintr\x84ge gel\x94scht.\n";
inline const std::string kNotSorted = "Die Datei wurde nicht sortiert.\n";
inline const std::string kSorting = "Moment, ich sortiere...\n";
inline const std::string kWriting = "Schreibe File ...\n";
inline const std::string kReversed = "Die Reihenfolge der Zeilen wurde umgekehrt.\n";
inline const std::string kEnd = "Beende Programm.\n";
// Standard input ended where an answer was needed.
inline const std::string kInputEnded = "\nKeine Antwort: die Standardeingabe ist zu Ende.\n" + kEnd;
/// Standard input ended before any answer to the question named by topic.
inline std::string NoAnswer(const std::string& topic) {
  return "\nDie Standardeingabe ist zu Ende: keine Antwort auf die Frage" + topic + ".\n" + kEnd;
}
inline const std::string kSaved = "Die Datei wurde unter dem Namen out.txt gespeichert.\n";
/// Marks an expected file that must not exist after the run.
inline const std::string kAbsent = "\x01<absent>\x01";

/// The bytes of the file at path; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string At(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

struct RunOptions {
  std::optional<std::string> collation;  ///< contents of lirk.chr beside the program
  bool closedInput = false;              ///< standard input at its end from the start
  int timeoutSeconds = 60;
  long fileSizeLimit = -1;      ///< RLIMIT_FSIZE in bytes, SIGXFSZ ignored: writes past it fail
  bool fileSizeSignal = false;  ///< with fileSizeLimit: SIGXFSZ left to lirk, as a shell leaves it
  bool fullConsole = false;     ///< standard output is /dev/full: every write to the console fails
  long addressSpaceLimit = -1;  ///< RLIMIT_AS in bytes: memory runs out there
  bool unprivileged = false;    ///< run as the user nobody when the test runs as root
  bool oneProcessor = false;    ///< the run may use the first processor only
  bool terminal = false;        ///< standard output is a terminal (a pseudo-terminal in raw mode)
};

struct RunResult {
  std::string console;  ///< everything written to standard output
  std::string errors;   ///< standard error (sanitizer reports land here)
  int status = -1;      ///< exit status; -1 when killed by the timeout or a signal
  int signal = 0;       ///< the signal that ended the run, 0 when it exited
};

/// Runs lirk in dir with args; input is fed as standard input. With
/// options.terminal and no pseudo-terminal to be had, the run fails the test.
RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "",
                    const RunOptions& options = {});

/// A lirk process whose console is driven step by step (questions, interrupt).
class LirkProcess {
 public:
  LirkProcess(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options = {});
  ~LirkProcess();
  /// Reads console output until it ends with text or the timeout passes; returns all read so far.
  std::string ReadUntil(const std::string& text, int timeoutMs = 10000);
  void Type(const std::string& bytes);
  void CloseInput();
  void Signal(int signal);
  /// True while the process has not ended (it is reaped once it has).
  bool Running();
  /// Waits for the end; returns the exit status (-1 on timeout or a signal).
  int Wait(int timeoutMs = 10000);
  /// The signal that ended the process once it has ended; 0 when it exited.
  int EndSignal() const { return endSignal_; }
  const std::string& console() const { return console_; }

 private:
  pid_t pid_ = -1;
  int exitStatus_ = -1;     ///< once reaped by Running
  int endSignal_ = 0;       ///< once reaped, the signal that ended it
  std::string errorsPath_;  ///< standard error, checked for sanitizer reports
  int in_ = -1;
  int out_ = -1;
  std::string console_;
};

struct FileSpec {
  std::string name;
  std::string bytes;
};

/// One row of a black-box table.
struct CliCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<FileSpec> files;   ///< written before the run
  std::string input;             ///< standard input
  std::vector<FileSpec> expect;  ///< checked after the run; kAbsent: must not exist
  std::string console;           ///< exact console bytes
  int status = 0;
  std::optional<std::string> collation = std::nullopt;  ///< lirk.chr beside the program
  bool terminal = false;                                ///< standard output is a terminal
};

/// Names a row by its name in test listings.
inline void PrintTo(const CliCase& row, std::ostream* os) { *os << row.name; }

/// Runs one row in a fresh folder and checks console, status and files.
void ExpectCase(const CliCase& row);

/// The names in dir that a write over an input leaves while it is under way.
std::vector<std::string> TemporaryFiles(const TempDir& dir);

/// Shows control and code page bytes readably in failure messages.
std::string Visible(const std::string& bytes);

}  // namespace lirktest
