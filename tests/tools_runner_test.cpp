/*
 * Checks runTool by what it leaves on a console: the echoed command, the tool's own lines, the
 * failure messages, and the RunEnded exception that stops the run. A table runs small shell
 * scripts in normal and verbose mode, and later tests cover a killed tool, long output and awkward
 * arguments. One test swaps the recording console for one that saves its text on flush, to observe
 * the order of flushing and starting.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "core/run_end.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "tools/tool_runner.h"
#include "tools_fake_tools.h"

namespace {

struct TranscriptCase {
  const char* name;
  std::string output;  // what the fake tool prints; "<missing>" for no tool at all
  int exitCode;
  int verbose;
  std::string expected;  // with "@" standing for the echoed command and "%" for the tool
};

// Longer than the 65536 bytes nextLine gives at once, so it comes in two pieces that must be
// joined again on the console.
const std::string longLine(70000, 'x');

TEST(ToolRunner, VerboseEchoesTheCommandAndEveryLineNormalModeShowsOnlyAFailure) {
  const std::string startFailure = "{12}ERROR!! Could not start zx7: %\n{7}<pause 2000><ended>";
  const std::string failed = "{12}ERROR!! zx7 failed with exit code 2\n{7}<pause 2000><ended>";
  // The label is left without a line end. Verbose mode ends it before the echo, and normal mode
  // ends it just for a failure, so a quiet success reads "Label: after". In normal mode the tool's
  // lines have to be held back until its exit code is known.
  const TranscriptCase cases[] = {
      {"verbose lines", "one\r\ntwo\nthr\ree", 0, 1, "Label: \n@\none\ntwo\nthree\nafter\n"},
      {"verbose silent tool: what follows starts a line", "", 0, 1, "Label: \n@\nafter\n"},
      {"verbose one byte", "A", 0, 1, "Label: \n@\nA\nafter\n"},
      {"verbose one LF", "\n", 0, 1, "Label: \n@\n\nafter\n"},
      {"verbose long line in pieces", longLine + "\n", 0, 1, "Label: \n@\n" + longLine + "\nafter\n"},
      {"verbose missing tool", "<missing>", 0, 1, "Label: \n@\n" + startFailure},
      {"verbose failure", "one\ntwo\n", 2, 1, "Label: \n@\none\ntwo\n" + failed},
      {"verbose silent failure", "", 2, 1, "Label: \n@\n" + failed},
      {"normal lines", "one\r\ntwo\n", 0, 0, "Label: after\n"},
      {"normal missing tool", "<missing>", 0, 0, "Label: \n" + startFailure},
      {"normal failure shows the lines", "one\r\ntwo", 2, 0, "Label: \none\ntwo\n" + failed},
      {"normal silent failure", "", 2, 0, "Label: \n" + failed},
  };
  for (const auto& c : cases) {
    WorkFolder work;
    std::string tool = work.file("tools/zx7");
    if (c.output != "<missing>") {
      work.write("tools/zx7.out", c.output);
      writeFakeTool(work, "tools/zx7",
                    "cat " + shellQuote(work.file("tools/zx7.out")) + "\nexit " +
                        std::to_string(c.exitCode) + "\n");
    }
    RecordingConsole console;
    BuildState state = BuildState::startUp(console);
    state.verbose = c.verbose;
    console.printText("Label: ");
    try {
      runTool(state, tool, {"a b", "c"});
      // Reached when runTool returns. After a failure the exception skips it, so "after" and
      // "<ended>" exclude each other.
      console.printLine("after");
    } catch (const RunEnded&) {
      console.printText("<ended>");
    }
    std::string expected = c.expected;
    const std::size_t at = expected.find('@');
    // The first mark alone is replaced, so an expected text can hold one "@" and one "%". Both
    // arguments are quoted in the echo, even "c", which has no space.
    if (at != std::string::npos) expected.replace(at, 1, tool + " \"a b\" \"c\"");
    const std::size_t percent = expected.find('%');
    if (percent != std::string::npos) expected.replace(percent, 1, tool);
    EXPECT_EQ(console.transcript(), expected) << c.name;
  }
}

TEST(ToolRunner, AKilledToolAndWhatAFailedToolPrintsBeyondAThousandLines) {
  WorkFolder work;
  const std::string tool =
      writeFakeTool(work, "tools/pasmo", "seq 1 1003\nkill -KILL $$\n");
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  EXPECT_THROW(runTool(state, tool, {}), RunEnded);
  std::string lines;
  // The first 1000 lines are shown and the remaining 3 are counted, which bounds what a failing
  // tool can put on the screen.
  for (int n = 1; n <= 1000; ++n) lines += std::to_string(n) + "\n";
  EXPECT_EQ(console.transcript(), lines +
                                      "(3 more lines not shown)\n"
                                      "{12}ERROR!! pasmo was killed by signal 9\n{7}<pause 2000>");
}

TEST(ToolRunner, EchoIsForDisplayOnlyTheToolGetsTheVector) {
  WorkFolder work;
  const std::string tool = writeFakeTool(work, "tools/fake", "printf '[%s]' \"$@\"\n");
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.verbose = 1;
  runTool(state, tool, {"-v", "$x; rm -rf y", "two words"});
  // Verbose mode begins with a line end even on an empty console. The brackets printed by the tool
  // show three intact arguments, with the semicolon and the dollar sign untouched.
  EXPECT_EQ(console.transcript(),
            "\n" + tool + " -v \"$x; rm -rf y\" \"two words\"\n[-v][$x; rm -rf y][two words]\n");
}

// A console whose flush writes what has been said so far to a file, as a terminal would show
// it by then; a fake tool copies that file, so it shows what the terminal held when it started.
class FlushMarkingConsole final : public Console {
 public:
  explicit FlushMarkingConsole(std::string markerPath) : markerPath_(std::move(markerPath)) {}
  void writeLine(std::string_view text) override {
    said_.append(text);
    said_ += '\n';
  }
  void writeText(std::string_view text) override { said_.append(text); }
  void setColour(int) override {}
  void pauseFor(int) override {}
  // The temporary stream is closed at the end of this statement, so the text has left its buffer
  // before the tool can start. Each flush rewrites the file with the whole text, not just the
  // newest part.
  void flush() override { std::ofstream(markerPath_, std::ios::binary) << said_; }

 private:
  std::string markerPath_;
  std::string said_;
};

TEST(ToolRunner, TheReportSoFarIsFlushedBeforeTheToolStarts) {
  for (const int verbose : {0, 1}) {
    SCOPED_TRACE("verbose " + std::to_string(verbose));
    WorkFolder work;
    // When the file is absent, cat fails and the script records "<no flush>", so a missing flush
    // shows as a clear mismatch.
    const std::string tool = writeFakeTool(
        work, "tools/zx7",
        "cat " + shellQuote(work.file("flushed.txt")) + " > " + shellQuote(work.file("seen.txt")) +
            " 2>/dev/null || printf '<no flush>' > " + shellQuote(work.file("seen.txt")) + "\n");
    FlushMarkingConsole console(work.file("flushed.txt"));
    BuildState state = BuildState::startUp(console);
    state.verbose = verbose;
    console.printText("Label: ");
    runTool(state, tool, {"song"});
    // In verbose mode the echoed command must be flushed as well as the label.
    EXPECT_EQ(work.read("seen.txt"), verbose ? "Label: \n" + tool + " \"song\"\n" : "Label: ");
  }
}

TEST(ToolRunner, ArgumentTextQuotesEveryArgumentButOptions) {
  // Arguments that begin with a dash stay bare and the others get quotes, so an empty one still
  // shows as "". Quotes inside an argument are not escaped, which makes the text fit for display
  // but not for a shell.
  EXPECT_EQ(argumentText({"--err", "-v", "/a b/\"c\".pt3", ""}),
            "--err -v \"/a b/\"c\".pt3\" \"\"");
  EXPECT_EQ(argumentText({}), "");
}

}  // namespace
