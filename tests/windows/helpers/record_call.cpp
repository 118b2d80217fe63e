// Stands in for a program the tool starts (cmd.exe at the launch, or a tool): writes its
// whole command line and its current directory, as UTF-8 lines, to "recorded_call.txt"
// beside itself, and ends with exit code 0.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
  return bytes;
}

}  // namespace

int wmain() {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring recordPath(self, length);
  recordPath = recordPath.substr(0, recordPath.find_last_of(L'\\') + 1) + L"recorded_call.txt";

  wchar_t directory[MAX_PATH];
  const DWORD directoryLength = ::GetCurrentDirectoryW(MAX_PATH, directory);
  const std::string record = utf8(::GetCommandLineW()) + "\n" +
                             utf8(std::wstring(directory, directoryLength)) + "\n";

  HANDLE file = ::CreateFileW(recordPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
