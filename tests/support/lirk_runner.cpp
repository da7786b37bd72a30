/*
 * Starts the built program in a child process inside a temporary folder and collects its output,
 * exit status and ending signal. RunBinary feeds the whole input from a file and reads both
 * outputs until they end or time runs out, while LirkProcess keeps the pipes open so that a test
 * can answer questions and send signals in between. Both prepare the folder first and share one
 * routine for the child's limits and rights. Standard error is searched for sanitizer reports in
 * both cases, and ExpectCase builds on RunBinary to check a table row.
 */
#include "support/lirk_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/pseudo_terminal.h"

namespace lirktest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "lirk-test-XXXXXX").string();
  // mkdtemp replaces the six X in pattern itself, so the string must be writable and holds the
  // folder's real name afterwards.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, and without them its entries could not be
  // removed. Errors go to ignored, since a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(At(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string TempDir::Read(const std::string& name) const { return ReadBytes(At(name)); }

bool TempDir::Exists(const std::string& name) const { return fs::exists(At(name)); }

namespace {

// The program looks for its collation table beside the path it was started
// by, so every run starts through a link in the test folder.
std::string PrepareProgram(const TempDir& dir, const RunOptions& options) {
  std::string program = dir.At("lirk");
  // A second run in the same folder finds the link and reuses it. A lirk.chr written by an earlier
  // run also stays when options.collation is empty.
  if (!fs::exists(program)) fs::create_symlink(LIRK_BINARY, program);
  if (options.collation) dir.Write("lirk.chr", *options.collation);
  return program;
}

// The parent returns at once with the child's pid; everything after that runs in the child and
// ends in execv or _exit. Status 126 means that a limit, the processor or the user could not be
// set, 127 that the folder or the program could not be reached.
pid_t Spawn(const TempDir& dir, const std::string& program, const std::vector<std::string>& args, int in, int out,
            int err, const RunOptions& options) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (chdir(dir.path().c_str()) != 0) _exit(127);
  // The signals lirk cleans up after reach it as they would from a shell,
  // whatever the test process does with them; a killed run leaves no core.
  for (const int caught : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) signal(caught, SIG_DFL);
  // A blocked signal stays blocked across execv, so the mask is emptied as well as the handlers
  // reset.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (options.fileSizeLimit >= 0) {
    // Must come after the loop that resets SIGXFSZ to its default. An ignored signal stays ignored
    // across execv, so a write past the limit fails with an error instead of ending the program.
    if (!options.fileSizeSignal) signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (options.addressSpaceLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit), static_cast<rlim_t>(options.addressSpaceLimit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (options.oneProcessor) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
  }
  if (options.unprivileged && geteuid() == 0) {
    constexpr uid_t Nobody = 65534;
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(126);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // A table named in the environment of the tests does not reach the runs.
  unsetenv("LIRK_TABLE");
  execv(program.c_str(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and buffered output that the
  // child copied from the test process.
  _exit(127);
}

// An exit with status 3 gives 3 here and 0 from SignalOf; an end by SIGINT gives -1 here and 2
// there.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }
int SignalOf(int raw) { return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0; }

// Every run of a sanitizer build is checked: a leak, an invalid access or
// undefined behaviour in lirk fails the test that ran it.
void ExpectNoSanitizerReport(const std::string& errors) {
  if (errors.find("Sanitizer") != std::string::npos || errors.find("runtime error:") != std::string::npos)
    ADD_FAILURE() << "lirk reported:\n" << errors;
}

}  // namespace

// Both outputs are read in one poll loop, because a child that fills one pipe while the test waits
// on the other would block for good. The child is reaped after the loop.
RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
                    const RunOptions& options) {
  std::string program = PrepareProgram(dir, options);
  // Standard input comes from a file, so a large input never blocks the test.
  std::string inputPath = dir.path() + "/.stdin";
  {
    std::ofstream feed(inputPath, std::ios::binary | std::ios::trunc);
    feed.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  RunResult result;
  std::optional<PseudoTerminal> terminal;
  if (options.terminal && !terminal.emplace().Opened()) {
    ADD_FAILURE() << "no pseudo-terminal could be opened for standard output";
    return result;
  }
  int in = open(options.closedInput ? "/dev/null" : inputPath.c_str(), O_RDONLY);
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
  if (terminal) {
    // The console arrives through the terminal; the pipe stays unused.
    close(outPipe[1]);
    outPipe[1] = dup(terminal->terminal());
    close(outPipe[0]);
    outPipe[0] = dup(terminal->reader());
    terminal.reset();
  }
  if (options.fullConsole) {
    close(outPipe[1]);
    // With the pipe's write end closed and replaced, its read end reports the end at once, so
    // result.console stays empty.
    outPipe[1] = open("/dev/full", O_WRONLY);
    if (outPipe[1] < 0) ADD_FAILURE() << "/dev/full cannot be opened";
  }
  pid_t pid = Spawn(dir, program, args, in, outPipe[1], errPipe[1], options);
  close(in);
  // While the parent held a write end open, the read ends would not report their end and the loop
  // below would run into the timeout.
  close(outPipe[1]);
  close(errPipe[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  // Counts the outputs that have not ended yet; from here on the name hides the function open.
  int open = 2;
  bool timedOut = false;
  char buffer[65536];
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // Nothing ready or an interrupted call: the time left is worked out again, so the deadline
    // holds for the whole run and does not restart with each piece of output.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // A failed read counts as the end too, as Linux reports an error on a pseudo-terminal whose
      // other side has closed. poll skips an entry whose descriptor is -1.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.console : result.errors).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // Killed before waitpid, which would otherwise wait for a program that may not end.
  if (timedOut) kill(pid, SIGKILL);
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int raw = 0;
  waitpid(pid, &raw, 0);
  // After a timeout the SIGKILL is the runner's own, so signal is left at 0 and only status -1
  // shows it.
  result.status = timedOut ? -1 : StatusOf(raw);
  result.signal = timedOut ? 0 : SignalOf(raw);
  unlink(inputPath.c_str());
  ExpectNoSanitizerReport(result.errors);
  return result;
}

LirkProcess::LirkProcess(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
  std::string program = PrepareProgram(dir, options);
  int inPipe[2];
  int outPipe[2];
  // The child keeps only the ends it is given: standard input ends for it
  // when CloseInput closes the other end.
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) std::abort();
  // Standard error goes to a file of its own beside the test folder, which
  // tests list as the user would see it.
  errorsPath_ = (fs::temp_directory_path() / "lirk-stderr-XXXXXX").string();
  int err = mkstemp(errorsPath_.data());
  pid_ = Spawn(dir, program, args, inPipe[0], outPipe[1], err, options);
  close(err);
  close(inPipe[0]);
  close(outPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
}

LirkProcess::~LirkProcess() {
  // pid_ is -1 once the process has been reaped, so a number the system may have given to another
  // process is not signalled. The wait also completes the error file before it is read below.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  std::ifstream errors(errorsPath_, std::ios::binary);
  std::ostringstream all;
  all << errors.rdbuf();
  ExpectNoSanitizerReport(all.str());
  unlink(errorsPath_.c_str());
}

// Compares text with the end of all output so far, not just the new part. If the console already
// ends with text, it returns without reading, so a second wait for the same prompt needs new
// output in between. Output that runs on past text does not match, and the call lasts until the
// timeout or the end of the output.
std::string LirkProcess::ReadUntil(const std::string& text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (console_.size() < text.size() || console_.compare(console_.size() - text.size(), text.size(), text) != 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) break;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      break;
    }
    console_.append(buffer, static_cast<std::size_t>(n));
  }
  return console_;
}

void LirkProcess::Type(const std::string& bytes) {
  // After CloseInput in_ is -1 and typing does nothing.
  if (in_ >= 0) {
    ssize_t ignored = write(in_, bytes.data(), bytes.size());
    (void)ignored;
  }
}

void LirkProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void LirkProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

bool LirkProcess::Running() {
  if (pid_ <= 0) return false;
  int raw = 0;
  // With WNOHANG, waitpid gives 0 while the child lives and its pid once it has ended. That
  // success happens only once, so both results are stored here for Wait and EndSignal.
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  pid_ = -1;
  exitStatus_ = StatusOf(raw);
  endSignal_ = SignalOf(raw);
  return false;
}

// A timeout returns -1 but leaves pid_ set, so the process runs on and can be waited for again. If
// Running has already reaped it, the stored status is returned.
int LirkProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return exitStatus_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int raw = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) return -1;
    // Keeps emptying the console, as a child blocked on a full pipe would not end. The text is one
    // the output is not expected to end with, so the call reads for 20 ms and also paces the loop.
    if (out_ >= 0) ReadUntil("\x01\x02never", 20);
  }
  pid_ = -1;
  // Picks up what the process wrote just before its end and is still in the pipe.
  if (out_ >= 0) ReadUntil("\x01\x02never", 200);
  exitStatus_ = StatusOf(raw);
  endSignal_ = SignalOf(raw);
  return exitStatus_;
}

std::vector<std::string> TemporaryFiles(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".lirk-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Turns the bytes a, newline, 0x84 into a\n, a real line break and \x84. A backslash is doubled so
// that it cannot be mistaken for the start of an escape; different inputs therefore stay
// different, and comparing the results is as strict as comparing the bytes. The loop variable is
// unsigned because a negative char would be printed as FFFFFF84.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The checks are EXPECT, not ASSERT, so one failing row reports its console, status and files
// together. Errors must be empty: a single line on standard error fails the row.
void ExpectCase(const CliCase& row) {
  TempDir dir;
  for (const FileSpec& file : row.files) dir.Write(file.name, file.bytes);
  RunOptions options;
  options.collation = row.collation;
  options.terminal = row.terminal;
  RunResult result = RunBinary(dir, row.args, row.input, options);
  EXPECT_EQ(Visible(result.console), Visible(row.console)) << "case " << row.name;
  EXPECT_EQ(result.status, row.status) << "case " << row.name;
  EXPECT_EQ(result.errors, "") << "case " << row.name;
  for (const FileSpec& file : row.expect) {
    if (file.bytes == kAbsent) {
      EXPECT_FALSE(dir.Exists(file.name)) << "case " << row.name << ": " << file.name << " must not exist";
    } else {
      EXPECT_TRUE(dir.Exists(file.name)) << "case " << row.name << ": " << file.name << " missing";
      EXPECT_EQ(Visible(dir.Read(file.name)), Visible(file.bytes)) << "case " << row.name << ": " << file.name;
    }
  }
}

}  // namespace lirktest
