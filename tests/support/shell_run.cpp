/*
 * Looks up tools on the PATH, and runs a shell command in a forked child while collecting its
 * output. One poll loop drains both pipes together, so a child that fills one cannot block while
 * the parent waits on the other. The child is reaped only after both pipes have ended or the
 * deadline has passed.
 */
#include "support/shell_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace lirktest {

bool ToolOnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string all = path;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string candidate = all.substr(start, end - start) + "/" + tool;
    // An empty entry has end equal to start and is skipped, as the middle one in "/bin::/usr/bin".
    if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

ShellRun RunShell(const std::string& dir, const std::string& command, const std::string& path) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
  const std::string pathVariable = "PATH=" + path;
  const pid_t pid = fork();
  if (pid == 0) {
    // Leads a new process group, so that kill(-pid) at the time limit also reaches processes the
    // shell started.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    signal(SIGINT, SIG_DFL);
    char* const environment[] = {const_cast<char*>(pathVariable.c_str()), nullptr};
    execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), environment);
    _exit(127);
  }
  // The parent must give up its write ends, or read would never report the end of either pipe.
  close(outPipe[1]);
  close(errPipe[1]);
  ShellRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int openPipes = 2;
  char buffer[65536];
  while (openPipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so this slot stays quiet while the other pipe is
        // read.
        fds[i].fd = -1;
        --openPipes;
      } else {
        (i == 0 ? run.console : run.errors).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  if (run.timedOut) kill(-pid, SIGKILL);
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int raw = 0;
  waitpid(pid, &raw, 0);
  run.status = !run.timedOut && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

}  // namespace lirktest
