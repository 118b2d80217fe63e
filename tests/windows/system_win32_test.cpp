/*
 * Checks how the process's command line, executable path and ANSI bytes become UTF-8 text on
 * Windows. The command-line tests pass in their own splitter, so the list it returns is fixed,
 * while the line it receives is the real one of the running test program.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/win32/wide_text.h"
#include "windows/windows_test_folder.h"

namespace {

std::string lineGiven;

std::vector<std::string> recordingSplitter(const std::string& commandLine) {
  lineGiven = commandLine;
  return {"Program.EXE", "/VAR:A", "/TAP:..\\Other.TAP", "..\\My Game.TAP",
          "\xC3\x84\xC3\x96\xC3\x9C", "/B"};
}

TEST(WindowsSystem, ParametersAreTheSplitWholeLineLowerCasedWithoutTheProgram) {
  // The argument count is 0 and the array null, since the text is expected to come from
  // GetCommandLineW instead.
  const std::vector<std::string> parameters =
      platform::commandLineParameters(0, nullptr, recordingSplitter);
  EXPECT_EQ(lineGiven, platform::win32::narrow(::GetCommandLineW()));
  // Lower-casing has to reach beyond ASCII: the UTF-8 pair C3 84 (capital A umlaut) becomes C3 A4.
  const std::vector<std::string> expected = {"/var:a", "/tap:..\\other.tap", "..\\my game.tap",
                                             "\xC3\xA4\xC3\xB6\xC3\xBC", "/b"};
  EXPECT_EQ(parameters, expected);
}

std::vector<std::string> programOnly(const std::string&) { return {"cadenzor.exe"}; }

TEST(WindowsSystem, NoParametersAfterTheProgram) {
  EXPECT_TRUE(platform::commandLineParameters(0, nullptr, programOnly).empty());
}

TEST(WindowsSystem, UsesWindowsConventions) { EXPECT_TRUE(platform::usesWindowsConventions()); }

TEST(WindowsSystem, ExecutableDirectoryEndsInBackslash) {
  const std::string folder = platform::executableDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(folder, testProgramFolder());
}

TEST(WindowsSystem, ToolOutputIsReadInTheAnsiCodePage) {
  // The tests run with the Western European code page (LANG=en_US.UTF-8 under wine).
  ASSERT_EQ(::GetACP(), 1252u);
  const std::pair<std::string, std::string> cases[] = {
      {"GAME", "GAME"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x80", "\xE2\x82\xAC"},  // 0x80 is the euro sign in code page 1252
      {"", ""},
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(platform::win32::codePageToUtf8(bytes, CP_ACP), utf8) << bytes;
}

}  // namespace
