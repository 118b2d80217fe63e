/*
 * Creates, fills, inspects and deletes a test's temporary folder. Paths are kept as narrow strings
 * and widened for each call to Windows or to a file stream. The constructor claims a directory
 * that did not exist before, and the destructor deletes the whole tree unless the running test has
 * failed.
 */
#include "windows/windows_test_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/win32/wide_text.h"

using platform::win32::narrow;
using platform::win32::widen;

namespace {

// Goes depth first, since RemoveDirectoryW removes only an empty directory. Attributes are reset
// before each deletion because Windows refuses to delete a read-only file.
void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path);
      } else {
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

WindowsTestFolder::WindowsTestFolder() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  static unsigned counter = 0;
  for (;;) {
    std::wstring candidate = std::wstring(temp) + L"cadenzor-test-" +
                             std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++counter);
    // Creation fails when the name is taken, for instance by a folder left from a failed run with
    // the same process id, and the next counter value is tried.
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = narrow(candidate) + "\\";
      return;
    }
  }
}

WindowsTestFolder::~WindowsTestFolder() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test != nullptr && test->result()->Failed()) {
    std::cerr << "test folder left behind: " << path_ << "\n";
    return;
  }
  // removeTree appends its own backslash, so the final one is cut off.
  removeTree(widen(path_.substr(0, path_.size() - 1)));
}

void WindowsTestFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(widen(file(name)).c_str(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "could not write " << file(name);
}

std::string WindowsTestFolder::read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(widen(file(name)).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WindowsTestFolder::exists(const std::string& name) const {
  return ::GetFileAttributesW(widen(file(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WindowsTestFolder::makeReadOnly(const std::string& name) const {
  ASSERT_TRUE(::SetFileAttributesW(widen(file(name)).c_str(), FILE_ATTRIBUTE_READONLY));
}

bool WindowsTestFolder::isReadOnly(const std::string& name) const {
  const DWORD attributes = ::GetFileAttributesW(widen(file(name)).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would count
  // as read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string testProgramFolder() {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return narrow(path.substr(0, path.find_last_of(L'\\') + 1));
}
