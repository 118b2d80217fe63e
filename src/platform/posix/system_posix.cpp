/*
 * Cleans up when a signal ends the process, and finds programs and the folder of the running one.
 * On SIGHUP, SIGTERM or SIGINT the handler first kills the running tool and removes the temporary
 * file, then writes out and closes the registered output files, and exits with 128 plus the signal
 * number. It learns of the tool and the path from variables that must be set beforehand. The
 * program lookups give an empty string when they find nothing.
 */
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "platform/posix/open_files.h"
#include "platform/posix/termination.h"
#include "platform/system.h"

namespace platform {

bool usesWindowsConventions() { return false; }

std::vector<std::string> commandLineParameters(int argc, char** argv, CommandLineSplitter) {
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  return parameters;
}

namespace termination {
namespace {
volatile sig_atomic_t toolPid = 0;
// Two buffers, so that a new path is complete before the handler is pointed at it.
char temporaryPaths[2][PATH_MAX + 1] = {};
const char* volatile temporaryPath = nullptr;
int nextBuffer = 0;
}  // namespace

void setRunningTool(pid_t pid) { toolPid = pid; }

void setTemporaryPath(const char* path) {
  // PATH_MAX characters just fit, as each buffer has one byte more for the NUL; a longer path
  // counts as none.
  if (path == nullptr || *path == '\0' || std::strlen(path) > PATH_MAX) {
    temporaryPath = nullptr;
    return;
  }
  char* buffer = temporaryPaths[nextBuffer];
  nextBuffer = 1 - nextBuffer;
  std::strcpy(buffer, path);
  temporaryPath = buffer;
}

void endToolAndRemoveTemporary() {
  const pid_t pid = toolPid;
  // 0 must not get through: kill(0) would signal our own process group.
  if (pid > 0) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // By now the tool has been waited for, so it cannot create the file again.
  if (const char* path = temporaryPath) ::unlink(path);
}
}  // namespace termination

namespace {
extern "C" void onTermination(int signalNumber) {
  termination::endToolAndRemoveTemporary();
  openfiles::flushAndCloseAll();
  ::_exit(128 + signalNumber);
}
}  // namespace

void installTerminationHandler() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  const int stopping[] = {SIGHUP, SIGTERM, SIGINT};
  // While one of these is handled the others wait, so they cannot interrupt the cleanup.
  for (int signalNumber : stopping) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : stopping) ::sigaction(signalNumber, &action, nullptr);
  // A closed output pipe must not kill the build halfway through writing a tape.
  ::signal(SIGPIPE, SIG_IGN);
  // Inherited as ignored, SIGCHLD would let the system reap the tools and take their exit
  // status with them.
  ::signal(SIGCHLD, SIG_DFL);
}

std::string executableDirectory() {
  std::string path;
#ifdef __APPLE__
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  path.resize(size);
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  path.resize(std::char_traits<char>::length(path.c_str()));
#else
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0) return {};
  path.assign(buffer, static_cast<std::size_t>(n));
#endif
  std::size_t slash = path.rfind('/');
  // The slash stays, so that callers can append a name: /opt/x/tool gives /opt/x/.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool fileExecutable(const std::string& path) {
  // On a folder X_OK would mean the right to search it, hence the check for a regular file.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return fileExecutable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The <= lets a trailing empty entry through: /bin: has length 5, start reaches 5, and the empty
  // dir becomes the current folder.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (fileExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace platform
