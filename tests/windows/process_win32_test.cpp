/*
 * Runs real child processes through startCaptured and runAndWait and checks the lines, exit codes,
 * command lines and working directories that result. One helper prints chosen bytes, which come
 * back through the captured pipe. Another, copied into a temporary folder, writes the call it
 * received to a file beside itself, so a test can read it back as the child saw it. Both helpers
 * must stand in the folder of the running test program.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "windows/windows_test_folder.h"

namespace {

std::vector<std::string> allLines(platform::RunningProgram& program) {
  // An empty line is still a value, so the loop ends when there are no more lines, not at the
  // first blank one.
  std::vector<std::string> lines;
  while (auto line = program.nextLine()) lines.push_back(*line);
  return lines;
}

platform::ProgramCall fakeTool(const std::string& arguments) {
  platform::ProgramCall call;
  call.program = testProgramFolder() + "fake_tool.exe";
  call.argumentText = arguments;
  return call;
}

TEST(WindowsProcess, CapturedOutputIsSplitAtLfWithEveryCrRemoved) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  // In stray-cr, dropping each CR from "o\rne\r\r\ntw\ro" leaves "one\ntwo", hence two lines. A
  // lone CR leaves no characters but still counts as one empty line, while no output at all gives
  // no lines.
  const Case cases[] = {
      {"crlf", {"one", "two"}},
      {"lf", {"one", "two"}},
      {"stray-cr", {"one", "two"}},
      {"no-final-lf", {"one", "two"}},
      {"nothing", {}},
      {"one-byte", {"x"}},
      {"one-cr", {""}},
      {"empty-lines", {"", "", ""}},
      {"code-page", {"caf\xC3\xA9"}},  // byte 0xE9 of code page 1252
  };
  for (const Case& item : cases) {
    auto program = platform::startCaptured(fakeTool(std::string("print ") + item.name));
    ASSERT_TRUE(program) << item.name;
    EXPECT_EQ(allLines(*program), item.lines) << item.name;
  }
}

TEST(WindowsProcess, TheExitCodeIsKnownOnceTheOutputIsRead) {
  struct Case {
    const char* arguments;
    int code;
  };
  // The second call passes three arguments, so no branch of fake_tool matches and it ends with 2.
  for (const Case& item : {Case{"print lf", 0}, Case{"no such case", 2}}) {
    auto program = platform::startCaptured(fakeTool(item.arguments));
    ASSERT_TRUE(program) << item.arguments;
    allLines(*program);
    const platform::ProgramEnd end = program->end();
    EXPECT_EQ(end.how, platform::ProgramEnd::How::exited) << item.arguments;
    EXPECT_EQ(end.code, item.code) << item.arguments;
  }
}

TEST(WindowsProcess, ReadingStopsWhenTheToolEndsThoughAGrandchildHoldsThePipe) {
  const std::string eventName = "cadenzor-test-" + std::to_string(::GetCurrentProcessId());
  // The event must exist before the tool starts: the grandchild opens it by name and ends at once
  // if it is not there.
  HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(release, nullptr);
  auto program = platform::startCaptured(fakeTool("grandchild " + eventName));
  ASSERT_TRUE(program);
  // The event is still unset here, so the grandchild has the inherited pipe open. A reader that
  // waited for the pipe to close would hang for up to a minute.
  EXPECT_EQ(allLines(*program), std::vector<std::string>{"started"});
  ::SetEvent(release);
  ::CloseHandle(release);
}

TEST(WindowsProcess, MissingProgramCannotBeStarted) {
  WindowsTestFolder folder;
  platform::ProgramCall call;
  call.program = folder.file("tools\\zx7.exe");
  call.argumentText = "..\\bin\\music01.pt3";
  EXPECT_FALSE(platform::startCaptured(call));
  EXPECT_FALSE(platform::runAndWait(call));
}

// Runs record_call.exe (copied into `folder`) and returns the command line it received and
// its current directory.
std::pair<std::string, std::string> recordedCall(const WindowsTestFolder& folder,
                                                 platform::ProgramCall call, bool captured) {
  if (captured) {
    auto program = platform::startCaptured(call);
    EXPECT_TRUE(program);
    if (program) allLines(*program);
  } else {
    EXPECT_TRUE(platform::runAndWait(call));
  }
  const std::string record = folder.read("recorded_call.txt");
  const std::size_t lf = record.find('\n');
  if (lf == std::string::npos) return {};
  // The record is command line, LF, directory, LF, and the count also drops the final LF. For "x",
  // LF, "C:\d", LF the size is 7 and lf is 1, so 4 characters are taken: "C:\d".
  return {record.substr(0, lf), record.substr(lf + 1, record.size() - lf - 2)};
}

class WindowsCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    // The space in the name makes the quotes around the program matter, and the copy in the test's
    // own folder makes the recorder write its file there.
    recorder_ = folder_.file("tool one.exe");
    ASSERT_TRUE(::CopyFileA((testProgramFolder() + "record_call.exe").c_str(), recorder_.c_str(),
                            FALSE));
  }
  WindowsTestFolder folder_;
  std::string recorder_;
};

TEST_F(WindowsCommandLine, ProgramIsQuotedAndTheArgumentTextFollowsUnchanged) {
  struct Case {
    std::string argumentText;
    std::string expectedTail;
  };
  const Case cases[] = {
      {"", ""},
      {"--err --tapbas \"..\\asm\\cadenzor.asm\" \"..\\cadenzorbas.tap\"",
       " --err --tapbas \"..\\asm\\cadenzor.asm\" \"..\\cadenzorbas.tap\""},
      {"\"..\\bin\\music01.pt3\"", " \"..\\bin\\music01.pt3\""},
  };
  for (const Case& item : cases) {
    for (bool captured : {true, false}) {
      platform::ProgramCall call;
      call.program = recorder_;
      call.argumentText = item.argumentText;
      const auto [line, directory] = recordedCall(folder_, call, captured);
      EXPECT_EQ(line, "\"" + recorder_ + "\"" + item.expectedTail) << item.argumentText;
    }
  }
}

TEST_F(WindowsCommandLine, ProgramThatStartsWithAQuoteIsNotQuotedAgain) {
  platform::ProgramCall call;
  call.program = "\"" + recorder_ + "\"";
  call.argumentText = "/c x";
  EXPECT_EQ(recordedCall(folder_, call, false).first, "\"" + recorder_ + "\" /c x");
}

TEST_F(WindowsCommandLine, WorkingDirectoryIsGivenOrInherited) {
  ::CreateDirectoryA(folder_.file("asm").c_str(), nullptr);
  platform::ProgramCall call;
  call.program = recorder_;
  call.workingDirectory = folder_.path();
  EXPECT_EQ(recordedCall(folder_, call, false).second + "\\", folder_.path());

  // The current directory belongs to the whole process, so it is put back before the fixture
  // removes the folder: Windows does not remove a directory in use as a current one.
  char before[MAX_PATH];
  ::GetCurrentDirectoryA(MAX_PATH, before);
  ::SetCurrentDirectoryA(folder_.file("asm").c_str());
  call.workingDirectory.clear();
  EXPECT_EQ(recordedCall(folder_, call, true).second, folder_.file("asm"));
  ::SetCurrentDirectoryA(before);
}

TEST(WindowsProcess, ToolsLiveInTheToolsFolderOfBaseDir) {
  const platform::ToolLookup missing = platform::findTool("C:\\games\\x\\", "zx7");
  EXPECT_EQ(missing.path, "");
  EXPECT_EQ(missing.lookedIn, "C:\\games\\x\\tools\\zx7.exe");
  EXPECT_EQ(platform::findTool("C:\\", "pasmo").lookedIn, "C:\\tools\\pasmo.exe");
  WindowsTestFolder folder;
  ::CreateDirectoryA(folder.file("tools").c_str(), nullptr);
  folder.write("tools\\pasmo.exe", "MZ");
  EXPECT_EQ(platform::findTool(folder.path(), "pasmo").path, folder.file("tools\\pasmo.exe"));
}

}  // namespace
