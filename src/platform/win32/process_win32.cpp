#include <windows.h>
#include <shellapi.h>

#include "platform/output_lines.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/win32/termination_win32.h"
#include "platform/win32/wide_text.h"

namespace platform {

using win32::widen;

namespace {

// The program is quoted unless it already starts with a quote; the argument text follows
// unchanged, after one space, when there is any.
std::wstring commandLineFor(const ProgramCall& call) {
  std::string line = call.program;
  if (line.empty() || line.front() != '"') line = '"' + line + '"';
  if (!call.argumentText.empty()) line += ' ' + call.argumentText;
  return widen(line);
}

// How long to sleep between looks at the pipe while the tool runs and prints nothing. An
// anonymous pipe cannot be waited on together with the process; sleeping on the process
// handle instead wakes at once when the tool ends.
constexpr DWORD idleWaitMilliseconds = 10;

class Win32RunningProgram final : public RunningProgram {
 public:
  Win32RunningProgram(HANDLE process, HANDLE output) : process_(process), output_(output) {}
  ~Win32RunningProgram() override {
    ::CloseHandle(output_);
    // The caller reads until the end, so the tool has ended here unless it was abandoned.
    ::WaitForSingleObject(process_, INFINITE);
    win32::setRunningTool(nullptr);
    ::CloseHandle(process_);
  }

  std::optional<std::string> nextLine() override {
    for (;;) {
      if (auto line = lines_.next(finished_)) return win32::codePageToUtf8(*line, CP_ACP);
      if (finished_) return std::nullopt;
      waitForMore();
    }
  }

  bool lineComplete() const override { return lines_.lineComplete(); }

  ProgramEnd end() override {
    ProgramEnd end;
    DWORD code = 0;
    if (::WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(process_, &code)) {
      end.how = ProgramEnd::How::exited;
      end.code = static_cast<int>(code);
    }
    win32::setRunningTool(nullptr);
    return end;
  }

 private:
  // Reads what the pipe holds now without blocking. False once the pipe is broken (every
  // writer has gone).
  bool readAvailable() {
    for (;;) {
      DWORD available = 0;
      if (!::PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return false;
      if (available == 0) return true;
      char chunk[4096];
      DWORD got = 0;
      const DWORD want = available < sizeof chunk ? available : sizeof chunk;
      if (!::ReadFile(output_, chunk, want, &got, nullptr)) return false;
      lines_.append(chunk, got);
    }
  }

  void waitForMore() {
    const std::size_t before = lines_.waiting();
    for (;;) {
      const bool open = readAvailable();
      if (!open) {
        finished_ = true;
        return;
      }
      if (lines_.waiting() != before) return;
      if (::WaitForSingleObject(process_, idleWaitMilliseconds) == WAIT_OBJECT_0) {
        // The tool has ended: what it wrote is in the pipe now. Take that and stop, even if
        // a program it started still holds the pipe open.
        readAvailable();
        finished_ = true;
        return;
      }
    }
  }

  HANDLE process_;
  HANDLE output_;
  OutputLines lines_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<RunningProgram> startCaptured(const ProgramCall& call) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return nullptr;
  // Our reading end must not reach the tool, or the pipe would never report its end.
  HANDLE ownEnd = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  const BOOL duplicated =
      ::DuplicateHandle(self, readEnd, self, &ownEnd, 0, FALSE, DUPLICATE_SAME_ACCESS);
  ::CloseHandle(readEnd);
  if (!duplicated) {
    ::CloseHandle(writeEnd);
    return nullptr;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = commandLineFor(call);
  const std::wstring directory = widen(call.workingDirectory);
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                   NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr,
                                   directory.empty() ? nullptr : directory.c_str(), &startup,
                                   &started);
  ::CloseHandle(writeEnd);
  if (!ok) {
    ::CloseHandle(ownEnd);
    return nullptr;
  }
  if (HANDLE job = win32::toolJob()) ::AssignProcessToJobObject(job, started.hProcess);
  win32::setRunningTool(started.hProcess);
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  return std::make_unique<Win32RunningProgram>(started.hProcess, ownEnd);
}

namespace {

void waitAndClose(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

// The shell's way of starting the same program and arguments, for a program that
// CreateProcessW cannot start itself.
bool startThroughShell(const ProgramCall& call) {
  const std::wstring file = widen(call.program);
  const std::wstring parameters = widen(call.argumentText);
  std::wstring directory = widen(call.workingDirectory);
  if (directory.empty()) {
    const std::size_t slash = file.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) directory = file.substr(0, slash + 1);
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = nullptr;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return false;
  if (info.hProcess != nullptr) waitAndClose(info.hProcess);
  return true;
}

}  // namespace

bool runAndWait(const ProgramCall& call) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  std::wstring commandLine = commandLineFor(call);
  const std::wstring directory = widen(call.workingDirectory);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                        &started)) {
    return startThroughShell(call);
  }
  ::CloseHandle(started.hThread);
  waitAndClose(started.hProcess);
  return true;
}

ToolLookup findTool(const std::string& baseDir, const std::string& name) {
  ToolLookup lookup;
  const std::string inTools = baseDir + "tools\\" + name + ".exe";
  lookup.lookedIn = inTools;
  if (fileExecutable(inTools)) lookup.path = inTools;
  return lookup;
}

void openWithAssociatedProgram(const std::string& fullPath, const std::string& workingDir) {
  // cmd.exe expands %NAME% even inside quotes, so a name holding "%" would open another
  // file; the shell opens the file itself with its associated program instead.
  if (fullPath.find('%') != std::string::npos) {
    ProgramCall direct;
    direct.program = fullPath;
    direct.workingDirectory = workingDir;
    startThroughShell(direct);
    return;
  }
  // cmd.exe drops the outer pair of quotes after /c and then reads the inner pair as one
  // quoted file name, so no character of the path is taken as a command separator, pipe,
  // redirection or escape.
  ProgramCall call;
  call.program = "cmd.exe";
  call.argumentText = "/c \"\"" + fullPath + "\"\"";
  call.workingDirectory = workingDir;
  runAndWait(call);
}

}  // namespace platform
