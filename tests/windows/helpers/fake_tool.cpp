// A stand-in for zx7.exe and pasmo.exe in the Windows tests: prints chosen output, or
// leaves a grandchild holding its output pipe.
//   fake_tool print NAME     output case NAME (see outputCases)
//   fake_tool grandchild EV  starts "fake_tool wait EV" with the same output, then ends
//   fake_tool wait EV        waits until the named event EV is set (at most a minute)
#include <windows.h>

#include <cstring>
#include <string>

namespace {

struct OutputCase {
  const char* name;
  const char* bytes;
  std::size_t size;
};

#define OUTPUT_CASE(name, text) {name, text, sizeof(text) - 1}
const OutputCase outputCases[] = {
    OUTPUT_CASE("crlf", "one\r\ntwo\r\n"),
    OUTPUT_CASE("lf", "one\ntwo\n"),
    OUTPUT_CASE("stray-cr", "o\rne\r\r\ntw\ro"),
    OUTPUT_CASE("no-final-lf", "one\ntwo"),
    OUTPUT_CASE("nothing", ""),
    OUTPUT_CASE("one-byte", "x"),
    OUTPUT_CASE("one-cr", "\r"),
    OUTPUT_CASE("empty-lines", "\n\r\n\n"),
    OUTPUT_CASE("code-page", "caf\xe9\n"),
};
#undef OUTPUT_CASE

void writeOut(const char* bytes, std::size_t size) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr)) return;
    bytes += written;
    size -= written;
  }
}

int startWaiter(const wchar_t* eventName) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" wait " + eventName;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return 2;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  const char text[] = "started\n";
  writeOut(text, sizeof text - 1);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"print") == 0) {
    for (const OutputCase& item : outputCases) {
      std::wstring name(item.name, item.name + std::strlen(item.name));
      if (name == argv[2]) {
        writeOut(item.bytes, item.size);
        return 0;
      }
    }
    return 2;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"grandchild") == 0) return startWaiter(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"wait") == 0) {
    HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
    if (event == nullptr) return 2;
    ::WaitForSingleObject(event, 60000);
    return 0;
  }
  return 2;
}
