/*
 * Covers text conversion, the command line, orderly termination and finding programs on Windows.
 * The code that starts tools records the running one here, and the file code records the path to
 * remove. When a console event arrives, the handler uses both: it ends the tool, has the open
 * output files written out and closed, deletes the recorded path and ends the process. The handler
 * runs on a thread of its own, so this shared state is kept under a lock.
 */
#include <windows.h>

#include "platform/system.h"
#include "platform/win32/open_files_win32.h"
#include "platform/win32/termination_win32.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace win32 {

std::wstring widen(std::string_view utf8) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  // Otherwise one call measures and a second converts; the length is passed explicitly, so zero
  // bytes inside the text survive.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// Goes through UTF-16, since the system offers no direct conversion between two code pages.
std::string codePageToUtf8(std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return narrow(wide);
}

}  // namespace win32

bool usesWindowsConventions() { return true; }

std::vector<std::string> commandLineParameters(int, char**, CommandLineSplitter splitter) {
  // The whole line, not argv: the parameters follow the tool's own splitting rule rather
  // than the C runtime's (which gives backslashes before quotes a meaning).
  const std::vector<std::string> split = splitter(win32::narrow(::GetCommandLineW()));
  std::vector<std::string> parameters;
  // Starts at 1 to drop the program's name; an empty split gives no parameters. Lower-casing is
  // done on UTF-16, so letters beyond ASCII change too, and empty parameters are kept.
  for (std::size_t i = 1; i < split.size(); ++i) {
    std::wstring wide = win32::widen(split[i]);
    if (!wide.empty()) ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    parameters.push_back(win32::narrow(wide));
  }
  return parameters;
}

namespace win32 {
namespace {
// Guards runningTool and temporaryPath. The job needs no lock: it is set once, inside the one-time
// initialisation.
SRWLOCK stateLock = SRWLOCK_INIT;
HANDLE runningTool = nullptr;
std::wstring temporaryPath;
INIT_ONCE jobOnce = INIT_ONCE_STATIC_INIT;
HANDLE job = nullptr;

BOOL CALLBACK makeJob(PINIT_ONCE, PVOID, PVOID*) {
  job = ::CreateJobObjectW(nullptr, nullptr);
  // Success is reported even without a job, so the attempt is not repeated; callers get null and
  // go on without one.
  if (job == nullptr) return TRUE;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // The job's handle stays open until this process ends, however it ends; the system then closes
  // it and kills the tools still in the job.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    job = nullptr;
  }
  return TRUE;
}
}  // namespace

HANDLE toolJob() {
  ::InitOnceExecuteOnce(&jobOnce, makeJob, nullptr, nullptr);
  return job;
}

// Only borrows the handle: the caller must set null before closing it, or termination could act on
// a handle that is no longer valid.
void setRunningTool(HANDLE process) {
  ::AcquireSRWLockExclusive(&stateLock);
  runningTool = process;
  ::ReleaseSRWLockExclusive(&stateLock);
}

void setTemporaryPath(const std::wstring& path) {
  ::AcquireSRWLockExclusive(&stateLock);
  temporaryPath = path;
  ::ReleaseSRWLockExclusive(&stateLock);
}

void endToolAndRemoveTemporary() {
  // Kept locked: the process ends right after this.
  ::AcquireSRWLockExclusive(&stateLock);
  // Ends the programs the tool started as well. The tool is then ended by its own handle, which
  // covers a tool that could not be put in the job.
  if (HANDLE tools = toolJob()) ::TerminateJobObject(tools, STATUS_CONTROL_C_EXIT);
  if (runningTool != nullptr) {
    ::TerminateProcess(runningTool, STATUS_CONTROL_C_EXIT);
    ::WaitForSingleObject(runningTool, 5000);
  }
  // Comes after the tool has ended and before the deletion, so the file to remove is no longer
  // open here when it is deleted.
  flushAndCloseAllForExit();
  if (!temporaryPath.empty()) ::DeleteFileW(temporaryPath.c_str());
}
}  // namespace win32

namespace {

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process once the handler returns (Ctrl+C ends it too): the tool
      // must be gone, the files complete on disk and the temporary tape removed first.
      win32::endToolAndRemoveTemporary();
      ::ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
      // Leaves other events to the next handler.
      return FALSE;
  }
}

}  // namespace

void installTerminationHandler() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

std::string executableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A full buffer means the path was cut off, so the size doubles from 260 to 520 and so on
    // until the path fits.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  // The separator is kept, so a file name can be appended directly.
  return slash == std::wstring::npos ? std::string() : win32::narrow(path.substr(0, slash + 1));
}

bool fileExecutable(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::widen(path).c_str());
  // Any existing path that is not a folder counts; neither the extension nor the contents are
  // looked at.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string findOnPath(const std::string& name) {
  const std::wstring wideName = win32::widen(name);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    // The extension is added only to a name that has none: "tool" is looked up as "tool.exe".
    const DWORD length = ::SearchPathW(nullptr, wideName.c_str(), L".exe",
                                       static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length == 0) return {};
    if (length < found.size()) {
      found.resize(length);
      return win32::narrow(found);
    }
    // When the buffer is too small, the length returned is the size needed with the closing zero,
    // so the next round fits unless the result changes meanwhile.
    found.resize(length);
  }
}

}  // namespace platform
