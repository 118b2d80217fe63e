#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/output_lines.h"
#include "platform/posix/termination.h"
#include "platform/process.h"
#include "platform/system.h"

namespace platform {

namespace {

// Everything the child needs, prepared before fork: after it only async-signal-safe calls
// may run, so nothing is allocated there.
struct ChildPlan {
  std::string program;  // absolute, so that a change of directory cannot redirect it
  std::vector<std::string> storage;
  std::vector<char*> argv;
  const char* workingDirectory = nullptr;
  int outputFd = -1;
  // A captured tool: in a process group of its own, so that stopping the run ends whatever it
  // started too.
  bool ownGroup = false;
  int inputFd = -1;
};

// Empty when the program cannot be found.
std::string resolveProgram(const std::string& program) {
  std::string path = findOnPath(program);
  if (path.empty() || path.front() == '/') return path;
  const std::string here = currentDirectory();
  return here.empty() ? std::string() : here + "/" + path;
}

bool planFor(const ProgramCall& call, int outputFd, ChildPlan& plan) {
  plan.program = resolveProgram(call.program);
  if (plan.program.empty()) return false;
  plan.storage.push_back(call.program);
  for (const auto& argument : call.arguments) plan.storage.push_back(argument);
  for (auto& text : plan.storage) plan.argv.push_back(text.data());
  plan.argv.push_back(nullptr);
  if (!call.workingDirectory.empty()) plan.workingDirectory = call.workingDirectory.c_str();
  plan.outputFd = outputFd;
  return true;
}

[[noreturn]] void failInChild(int errorFd) {
  const int error = errno;
  while (::write(errorFd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void becomeProgram(const ChildPlan& plan, const sigset_t& parentMask, int errorFd) {
  // This process ignores SIGPIPE and catches SIGHUP/SIGTERM to save its open files. A tool
  // gets the defaults, and our handler must never run here: it would flush a copy of those
  // files' buffers a second time.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signalNumber : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGCHLD})
    ::sigaction(signalNumber, &byDefault, nullptr);
  if (plan.ownGroup) ::setpgid(0, 0);
  if (plan.inputFd >= 0 && plan.inputFd != STDIN_FILENO) {
    if (::dup2(plan.inputFd, STDIN_FILENO) < 0) failInChild(errorFd);
  }
  ::sigprocmask(SIG_SETMASK, &parentMask, nullptr);
  if (plan.outputFd == STDOUT_FILENO) {
    // With our own output closed the pipe may already sit on descriptor 1; dup2 would then
    // leave its close-on-exec flag set.
    ::fcntl(STDOUT_FILENO, F_SETFD, 0);
  } else if (plan.outputFd >= 0 && ::dup2(plan.outputFd, STDOUT_FILENO) < 0) {
    failInChild(errorFd);
  }
  if (plan.workingDirectory != nullptr && ::chdir(plan.workingDirectory) != 0) failInChild(errorFd);
  ::execv(plan.program.c_str(), plan.argv.data());
  failInChild(errorFd);
}

ProgramEnd endOf(int status) {
  ProgramEnd end;
  if (WIFEXITED(status)) {
    end.how = ProgramEnd::How::exited;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.how = ProgramEnd::How::killed;
    end.code = WTERMSIG(status);
  }
  return end;
}

ProgramEnd reap(pid_t pid) {
  int status = 0;
  pid_t result;
  while ((result = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return result == pid ? endOf(status) : ProgramEnd{};
}

// Starts the planned program. -1 when it could not be started: the child reports a failed
// change of directory or exec through a close-on-exec pipe, which stays silent once exec
// has succeeded.
pid_t spawn(const ChildPlan& plan) {
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return -1;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // No handler of ours may run in the child before its dispositions are reset.
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) becomeProgram(plan, previous, status[1]);
  if (pid > 0 && plan.ownGroup) {
    // Set on both sides, so the group exists whichever runs first; registered before any
    // handler may run.
    ::setpgid(pid, pid);
    termination::setRunningTool(pid);
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::close(status[1]);
  if (pid < 0) {
    ::close(status[0]);
    return -1;
  }
  int childError = 0;
  ssize_t got;
  while ((got = ::read(status[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  ::close(status[0]);
  if (got > 0) {
    reap(pid);
    if (plan.ownGroup) termination::setRunningTool(0);
    return -1;
  }
  return pid;
}

// A descriptor that becomes readable when the process ends, or -1 where the system has none.
int exitWatchFor(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

// Without an exit watch, how often to ask whether the tool has ended while its output is
// quiet; data and end of data still wake the wait at once.
constexpr int exitCheckMilliseconds = 20;

constexpr std::size_t readChunkBytes = 65536;

class PosixRunningProgram final : public RunningProgram {
 public:
  PosixRunningProgram(pid_t pid, int output)
      : pid_(pid), output_(output), exitWatch_(exitWatchFor(pid)) {}

  ~PosixRunningProgram() override {
    // Closing first lets a tool that is still writing end on a broken pipe.
    ::close(output_);
    if (exitWatch_ >= 0) ::close(exitWatch_);
    if (!ended_) finish(reap(pid_));
  }

  std::optional<std::string> nextLine() override {
    for (;;) {
      if (auto line = lines_.next(drained_)) return line;
      if (drained_) return std::nullopt;
      waitForOutput();
    }
  }

  bool lineComplete() const override { return lines_.lineComplete(); }

  ProgramEnd end() override {
    if (!ended_) finish(reap(pid_));
    return end_;
  }

 private:
  void finish(ProgramEnd end) {
    end_ = end;
    ended_ = true;
    termination::setRunningTool(0);
  }

  // Appends up to `limit` bytes that can be read without waiting. False at end of data.
  bool readReady(std::size_t limit) {
    char chunk[readChunkBytes];
    while (limit > 0) {
      const std::size_t want = limit < sizeof chunk ? limit : sizeof chunk;
      const ssize_t got = ::read(output_, chunk, want);
      if (got > 0) {
        lines_.append(chunk, static_cast<std::size_t>(got));
        limit -= static_cast<std::size_t>(got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }

  bool toolEnded() {
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (result == pid_) finish(endOf(status));
    // ECHILD: someone else reaped it, and its status is gone.
    if (result < 0 && errno == ECHILD) finish(ProgramEnd{});
    return ended_;
  }

  void waitForOutput() {
    pollfd watched[2] = {{output_, POLLIN, 0}, {exitWatch_, POLLIN, 0}};
    const nfds_t count = exitWatch_ >= 0 ? 2 : 1;
    const int timeout = exitWatch_ >= 0 ? -1 : exitCheckMilliseconds;
    if (::poll(watched, count, timeout) < 0) {
      if (errno == EINTR) return;
      // Waiting is impossible; fall back on plain blocking reads until end of data.
      ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) & ~O_NONBLOCK);
    }
    if (toolEnded()) {
      // All it wrote is in the pipe now. Take exactly that and stop: a program it left
      // running may hold the pipe open for ever.
      int waiting = 0;
      if (::ioctl(output_, FIONREAD, &waiting) == 0 && waiting > 0) {
        readReady(static_cast<std::size_t>(waiting));
      }
      drained_ = true;
      return;
    }
    if (!readReady(readChunkBytes)) {
      // End of data while the tool may still run: the caller relies on it having ended.
      finish(reap(pid_));
      drained_ = true;
    }
  }

  pid_t pid_;
  int output_;
  int exitWatch_;
  OutputLines lines_;
  bool ended_ = false;
  bool drained_ = false;
  ProgramEnd end_;
};

}  // namespace

std::unique_ptr<RunningProgram> startCaptured(const ProgramCall& call) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return nullptr;
  ChildPlan plan;
  pid_t pid = -1;
  // A group of its own may not read the terminal: a tool that tried would be stopped for
  // good, so it reads nothing instead. Any other standard input it shares.
  const int noInput = ::isatty(STDIN_FILENO) == 1 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  if (planFor(call, output[1], plan)) {
    plan.ownGroup = true;
    plan.inputFd = noInput;
    pid = spawn(plan);
  }
  if (noInput >= 0) ::close(noInput);
  // Only the tool may hold the writing end, or the pipe would never report its end.
  ::close(output[1]);
  if (pid < 0) {
    ::close(output[0]);
    return nullptr;
  }
  ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
  return std::make_unique<PosixRunningProgram>(pid, output[0]);
}

bool runAndWait(const ProgramCall& call) {
  ChildPlan plan;
  if (!planFor(call, -1, plan)) return false;
  const pid_t pid = spawn(plan);
  if (pid < 0) return false;
  reap(pid);
  return true;
}

ToolLookup findTool(const std::string& baseDir, const std::string& name) {
  ToolLookup lookup;
  const std::string inTools = baseDir + "tools/" + name;
  const std::string besideUs = executableDirectory();
  const char* path = std::getenv("PATH");
  lookup.lookedIn = inTools + (besideUs.empty() ? "" : ", " + besideUs + name) +
                    " and the PATH (" + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin") + ")";
  if (fileExecutable(inTools)) {
    lookup.path = inTools;
  } else if (!besideUs.empty() && fileExecutable(besideUs + name)) {
    lookup.path = besideUs + name;
  } else {
    lookup.path = findOnPath(name);
  }
  return lookup;
}

void openWithAssociatedProgram(const std::string& fullPath, const std::string& workingDir) {
#ifdef __APPLE__
  const std::string opener = "open";
#else
  // Without a desktop there is nothing to show a tape with, and a text-mode fallback must
  // not take over the console.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) return;
  const std::string opener = "xdg-open";
#endif
  std::string path = findOnPath(opener);
  if (path.empty()) return;
  ProgramCall call;
  call.program = path;
  call.arguments = {fullPath};
  call.argumentText = fullPath;
  call.workingDirectory = workingDir;
  runAndWait(call);
}

}  // namespace platform
