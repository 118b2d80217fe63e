/*
 * Exercises the process functions in platform with real child programs: starting one and reading
 * its output by the line, running one to its end, and finding one by name. The tools are mostly
 * shell scripts in a new work folder, described by callOf, and capturedLines collects lines until
 * nextLine gives nothing. Together the tests settle how output is split, what the child receives
 * as arguments, folder and signals, and when reading stops. One test reads /proc, so it needs
 * Linux.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/work_folder.h"
#include "tools_fake_tools.h"

namespace {

using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string output;
  // An empty list means the program started and gave no line, whereas a failed start gives the
  // single line "<not started>".
  Lines lines;
};

// A line feed ends a line, and what is left at the end counts as a line if at least one byte came,
// even a lone carriage return. So "x\ry\rz\n\rlast\r" gives "xyz" and "last", "\r" gives one empty
// line, and no bytes give no line.
TEST(ToolProcess, OutputIsSplitAtLineFeedsWithEveryCarriageReturnDropped) {
  const LineCase cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"bare LF", "one\ntwo\n", {"one", "two"}},
      {"stray CR", "x\ry\rz\n\rlast\r", {"xyz", "last"}},
      {"no trailing line end", "first\nend without line end", {"first", "end without line end"}},
      {"nothing", "", {}},
      {"one byte", "A", {"A"}},
      {"one CR", "\r", {""}},
      {"one LF", "\n", {""}},
      {"empty lines", "a\n\n\r\nb", {"a", "", "", "b"}},
      {"bytes above 127 unchanged",
       "Gr\xc3\xb6\xc3\x9f"
       "e\n\xff\xfe\n",
       {"Gr\xc3\xb6\xc3\x9f"
        "e",
        "\xff\xfe"}},
  };
  for (const auto& c : cases) {
    WorkFolder work;
    const std::string tool = writePrintingTool(work, "tools/fake", c.output);
    EXPECT_EQ(capturedLines(callOf(tool)), c.lines) << c.name;
  }
}

TEST(ToolProcess, LongLinesComeInPiecesManyLinesWhole) {
  WorkFolder work;
  std::string output(100000, 'x');
  output += "\n";
  // A piece holds at most 65536 bytes, so 100000 arrive as 65536 and then 34464. The short lines
  // after it must not be cut wherever a read happens to end.
  Lines expected = {std::string(65536, 'x'), std::string(100000 - 65536, 'x')};
  for (int i = 0; i < 20000; ++i) {
    output += std::to_string(i) + "\r\n";
    expected.push_back(std::to_string(i));
  }
  const std::string tool = writePrintingTool(work, "tools/fake", output);
  EXPECT_EQ(capturedLines(callOf(tool)), expected);

  auto running = platform::startCaptured(callOf(tool));
  ASSERT_TRUE(running);
  ASSERT_TRUE(running->nextLine());
  // The first piece stopped at the size limit and the second at the line feed. A caller needs this
  // difference to avoid breaking one long line in two.
  EXPECT_FALSE(running->lineComplete());
  ASSERT_TRUE(running->nextLine());
  EXPECT_TRUE(running->lineComplete());
}

TEST(ToolProcess, ArgumentsArriveUninterpreted) {
  WorkFolder work;
  // printf repeats its format for each argument, so the brackets show where each one begins and
  // ends. A shell in between would split "a b" and expand "$HOME" and "*".
  const std::string tool = writeFakeTool(work, "tools/fake", "printf '[%s]\\n' \"$@\"\n");
  const Lines arguments = {"a b", "\"q\"", "it's", "&", "$HOME", "; ls", "*", "Ünï"};
  Lines expected;
  for (const auto& a : arguments) expected.push_back("[" + a + "]");
  EXPECT_EQ(capturedLines(callOf(tool, arguments)), expected);
}

TEST(ToolProcess, RunsInTheCurrentDirectoryOrTheOneGiven) {
  WorkFolder work;
  work.makeFolder("other");
  const std::string tool = writeFakeTool(work, "tools/fake", "pwd -P\n");
  // With no working directory in the call, the child inherits this one.
  CurrentDirectory inside(work.file("asm"));
  EXPECT_EQ(capturedLines(callOf(tool)), Lines{work.file("asm")});
  auto call = callOf(tool);
  call.workingDirectory = work.file("other");
  EXPECT_EQ(capturedLines(call), Lines{work.file("other")});
}

TEST(ToolProcess, WhatCannotBeStartedGivesNothing) {
  WorkFolder work;
  work.write("tools/plain", "#!/bin/sh\necho hi\n");
  // This first write supplies the execute permission. The next replaces the contents, which leaves
  // the interpreter line as the reason the start fails.
  writeFakeTool(work, "tools/bad-interpreter", "");
  work.write("tools/bad-interpreter", "#!/no/such/interpreter\n");
  const std::string good = writeFakeTool(work, "tools/good", "echo hi\n");
  struct Case {
    const char* name;
    std::string program;
    std::string workingDirectory;
  };
  const Case cases[] = {
      {"missing", work.file("tools/missing"), ""},
      {"not executable", work.file("tools/plain"), ""},
      {"a folder", work.file("tools"), ""},
      {"bad interpreter", work.file("tools/bad-interpreter"), ""},
      {"not on the search path", "cadenzor-no-such-tool", ""},
      {"missing working folder", good, work.file("missing")},
  };
  for (const auto& c : cases) {
    auto call = callOf(c.program);
    call.workingDirectory = c.workingDirectory;
    EXPECT_EQ(platform::startCaptured(call), nullptr) << c.name;
    // False means that the program did not start. A program that starts and then exits with an
    // error still gives true, as the test with exit code 3 shows.
    EXPECT_FALSE(platform::runAndWait(call)) << c.name;
  }
}

TEST(ToolProcess, StopsWhenTheToolEndsThoughAChildOfItHoldsTheOutput) {
  WorkFolder work;
  // The background sleep inherits the output, so end of file would not come for 30 seconds.
  // Reading has to stop when the script itself exits, and still deliver its unfinished last line.
  const std::string tool = writeFakeTool(
      work, "tools/fake", "sleep 30 &\necho $! > ../child.pid\nprintf 'done\\nno end'\n");
  CurrentDirectory inside(work.file("asm"));
  EXPECT_EQ(capturedLines(callOf(tool)), (Lines{"done", "no end"}));
  const pid_t child = std::stoi(work.read("child.pid"));
  // Still running: the reading did not wait for it.
  EXPECT_EQ(::kill(child, SIGTERM), 0);
}

TEST(ToolProcess, WaitsForAToolThatClosedItsOutputEarly) {
  WorkFolder work;
  // Closing the output gives end of file about 0.3 seconds before the script exits. The file
  // "finished" is made last, so finding it proves that the exit was waited for, not just the end
  // of output.
  const std::string tool =
      writeFakeTool(work, "tools/fake", "echo early\nexec >&-\nsleep 0.3\n: > ../finished\n");
  CurrentDirectory inside(work.file("asm"));
  EXPECT_EQ(capturedLines(callOf(tool)), Lines{"early"});
  EXPECT_TRUE(work.exists("finished"));
}

TEST(ToolProcess, ToolGetsDefaultSignalsAndNoBlockedOnes) {
  // What the environment that started the tests ignores is passed on as it came; only what
  // the driver changes itself must be back to the default in the tool.
  const Lines inherited = capturedLines(callOf("grep", {"-E", "^SigIgn", "/proc/self/status"}));
  ASSERT_EQ(inherited.size(), 1u);
  // As the driver leaves it: a broken pipe ignored, our own termination handling in place.
  struct sigaction ignore {};
  // An ignored signal stays ignored across exec, so without a reset in the child its SigIgn mask
  // would gain the SIGPIPE bit.
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGPIPE, &ignore, &before);
  const Lines lines = capturedLines(callOf("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(lines, (Lines{"SigBlk:\t0000000000000000", inherited[0]}));
  // "SigIgn:" and the tab take 8 characters, and a hex mask follows in which signal n is bit n -
  // 1. SIGPIPE is 13, so its bit is 0x1000. The tool's mask was compared with this one above, so
  // the check holds for both.
  const unsigned long long ignored = std::stoull(inherited[0].substr(8), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(ToolProcess, RunAndWaitWaitsInTheGivenFolder) {
  WorkFolder work;
  auto call = callOf("/bin/sh", {"-c", "sleep 0.1; pwd -P > here; exit 3"});
  call.workingDirectory = work.file("asm");
  EXPECT_TRUE(platform::runAndWait(call));
  EXPECT_EQ(work.read("asm/here"), work.file("asm") + "\n");
}

// Sets PATH for one test and puts it back.
class SearchPath {
 public:
  // The old value is copied before setenv runs, since that call may invalidate the pointer from
  // getenv. PATH must be set beforehand.
  explicit SearchPath(const std::string& value) : previous_(std::getenv("PATH")) {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() { ::setenv("PATH", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

TEST(ToolProcess, ToolsFolderFirstThenBesideUsThenSearchPath) {
  WorkFolder work;
  // The second place searched is the build folder, which must hold an executable zx7 for this
  // test.
  const std::string beside = std::string(CADENZOR_BUILD_DIR) + "/";
  work.makeFolder("tools");
  // A file without execute permission is passed over, so zx7 is found in the next place, ahead of
  // the copy on the PATH.
  work.write("tools/zx7", "not executable");
  writeFakeTool(work, "tools/pasmo", "");
  writeFakeTool(work, "path/pasmo", "");
  writeFakeTool(work, "path/cadenzor-only-on-path", "");
  writeFakeTool(work, "path/zx7", "");
  SearchPath path(work.file("path"));
  const std::string base = work.path();
  EXPECT_EQ(platform::findTool(base, "pasmo").path, base + "tools/pasmo");
  EXPECT_EQ(platform::findTool(base, "zx7").path, beside + "zx7");
  EXPECT_EQ(platform::findTool(base, "cadenzor-only-on-path").path,
            base + "path/cadenzor-only-on-path");
  // A failed search gives an empty path and a text naming the places tried, in search order.
  const platform::ToolLookup nowhere = platform::findTool(base, "cadenzor-nowhere");
  EXPECT_EQ(nowhere.path, "");
  EXPECT_EQ(nowhere.lookedIn, base + "tools/cadenzor-nowhere, " + beside +
                                  "cadenzor-nowhere and the PATH (" + base + "path)");
}

}  // namespace
