/*
 * Checks console output by pointing standard output at a file and comparing the raw bytes that
 * arrive there. Each body opens its own console while the handle is swapped, and redirectedOutput
 * then restores the handle and reads the file. The last test checks the colour mapping directly,
 * without output.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/win32/wide_text.h"
#include "windows/windows_test_folder.h"

namespace {

// Runs `body` with standard output redirected to a file and returns the file's bytes.
template <typename Body>
std::string redirectedOutput(const WindowsTestFolder& folder, Body body) {
  const std::wstring path = platform::win32::widen(folder.file("out.txt"));
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE previous = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  // The body's console is destroyed on return, before the file handle is closed below.
  body();
  ::SetStdHandle(STD_OUTPUT_HANDLE, previous);
  ::CloseHandle(file);
  return folder.read("out.txt");
}

// Valid for ASCII alone, where the low byte is the character and the high byte is zero.
std::string utf16le(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST(WindowsConsole, RedirectedOutputIsUtf16LeWithCrLfAndNoByteOrderMark) {
  WindowsTestFolder folder;
  const std::string bytes = redirectedOutput(folder, [] {
    auto console = platform::openStandardOutput();
    console->setAttribute(15);
    console->write("Ab\n");
    console->flush();
    console->setAttribute(12);
    console->write("\xC3\x84\xE2\x82\xAC\n");  // U+00C4, U+20AC
  });
  // The length 8 is given because the bytes include zeros. U+00C4 becomes C4 00 and U+20AC becomes
  // AC 20. Neither attribute change leaves a trace in the file.
  EXPECT_EQ(bytes, utf16le("Ab\r\n") + std::string("\xC4\x00\xAC\x20\r\0\n\0", 8));
}

TEST(WindowsConsole, CharacterSplitAcrossWritesIsWrittenWhole) {
  WindowsTestFolder folder;
  const std::string bytes = redirectedOutput(folder, [] {
    auto console = platform::openStandardOutput();
    // First half of U+00E9. The flush must hold it back until the second byte comes.
    console->write("\xC3");
    console->flush();
    console->write("\xA9");
  });
  EXPECT_EQ(bytes, std::string("\xE9\x00", 2));
}

TEST(WindowsConsole, EmptyTextWritesNothing) {
  WindowsTestFolder folder;
  const std::string bytes = redirectedOutput(folder, [] {
    auto console = platform::openStandardOutput();
    console->write("");
    console->flush();
  });
  EXPECT_EQ(bytes, "");
}

TEST(WindowsConsole, AnsiCodesFollowTheAttributeBits) {
  // Red and blue trade places between the two schemes: attribute 12 is 8 + 4, bright red, and
  // gives 91, while 9 is 8 + 1, bright blue, and gives 94. Attribute 7 gives the reset code 0.
  const std::pair<int, int> cases[] = {{9, 94}, {10, 92}, {11, 96}, {12, 91},
                                       {14, 93}, {15, 97}, {7, 0}};
  for (const auto& [attribute, code] : cases) {
    EXPECT_EQ(platform::ansiCodeForAttribute(attribute), code) << attribute;
  }
}

}  // namespace
