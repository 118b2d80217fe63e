#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"
#include "platform/system.h"

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
  return fileExecutable(path);
}

std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args,
                                  std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program);
  for (const auto& arg : args) storage.push_back(arg);
  std::vector<char*> argv;
  for (auto& text : storage) argv.push_back(text.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execInChild(const char* workingDirectory, char** argv, int outputFd) {
  // The parent ignores SIGPIPE and catches SIGHUP/SIGTERM; the tool gets the defaults.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  if (outputFd >= 0) {
    ::dup2(outputFd, STDOUT_FILENO);
    ::close(outputFd);
  }
  if (workingDirectory != nullptr && ::chdir(workingDirectory) != 0) ::_exit(127);
  ::execvp(argv[0], argv);
  ::_exit(127);
}

pid_t spawn(const ProgramCall& call, int outputFd, int closeInChild) {
  std::vector<std::string> storage;
  std::vector<char*> argv = argumentVector(call.program, call.arguments, storage);
  const char* dir = call.workingDirectory.empty() ? nullptr : call.workingDirectory.c_str();
  // A start failure shows up as exit status 127 from a child that could not exec; check
  // the program first so that "cannot be started" is known here.
  if (call.program.find('/') != std::string::npos ? !isExecutableFile(call.program)
                                                  : findOnPath(call.program).empty()) {
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    if (closeInChild >= 0) ::close(closeInChild);
    execInChild(dir, argv.data(), outputFd);
  }
  return pid;
}

class PosixRunningProgram final : public RunningProgram {
 public:
  PosixRunningProgram(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~PosixRunningProgram() override {
    if (fd_ >= 0) ::close(fd_);
    if (!exited_) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  std::optional<std::string> nextLine() override {
    for (;;) {
      std::size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = withoutCarriageReturns(pending_.substr(0, lf));
        pending_.erase(0, lf + 1);
        return line;
      }
      if (finished_) {
        if (pending_.empty()) return std::nullopt;
        std::string line = withoutCarriageReturns(pending_);
        pending_.clear();
        return line;
      }
      waitForMore();
    }
  }

 private:
  static std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
  }

  // Reads what is there; true at end of data.
  bool readAvailable() {
    char chunk[4096];
    for (;;) {
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        pending_.append(chunk, static_cast<std::size_t>(n));
        if (pending_.find('\n') != std::string::npos && !exited_) return false;
        continue;
      }
      if (n == 0) return true;
      if (errno == EINTR) continue;
      return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }

  void checkExited() {
    if (exited_) return;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) exited_ = true;
  }

  void waitForMore() {
    for (;;) {
      pollfd item{fd_, POLLIN, 0};
      // The timeout only serves to notice the tool's exit while a grandchild keeps the
      // pipe open; data and end of data wake the poll at once.
      int r = ::poll(&item, 1, 20);
      if (r < 0 && errno == EINTR) continue;
      if (r > 0) {
        if (readAvailable()) {
          finished_ = true;
          checkExited();
        }
        return;
      }
      checkExited();
      if (exited_) {
        // The tool is gone: take what is still pending and stop.
        readAvailable();
        finished_ = true;
        return;
      }
    }
  }

  pid_t pid_;
  int fd_;
  std::string pending_;
  bool exited_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<RunningProgram> startCaptured(const ProgramCall& call) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  pid_t pid = spawn(call, fds[1], fds[0]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return nullptr;
  }
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  return std::make_unique<PosixRunningProgram>(pid, fds[0]);
}

bool runAndWait(const ProgramCall& call) {
  pid_t pid = spawn(call, -1, -1);
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

std::string findTool(const std::string& baseDir, const std::string& name) {
  std::string inTools = baseDir + "tools/" + name;
  if (isExecutableFile(inTools)) return inTools;
  std::string beside = executableDirectory() + name;
  if (!executableDirectory().empty() && isExecutableFile(beside)) return beside;
  std::string onPath = findOnPath(name);
  return onPath.empty() ? name : onPath;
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
