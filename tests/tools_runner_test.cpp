#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "support/recording_console.h"
#include "support/work_folder.h"
#include "tools/tool_runner.h"
#include "tools_fake_tools.h"

namespace {

struct TranscriptCase {
  const char* name;
  std::string output;  // what the fake tool prints; "<missing>" for no tool at all
  int verbose;
  std::string expected;  // with "@" standing for the echoed command
};

TEST(ToolRunner, VerboseEchoesTheCommandAndEveryLineNormalModeShowsNothing) {
  const TranscriptCase cases[] = {
      {"verbose lines", "one\r\ntwo\nthr\ree", 1, "Label: \n@one\ntwo\nthree\nafter\n"},
      {"verbose silent tool keeps the echo line open", "", 1, "Label: \n@after\n"},
      {"verbose one byte", "A", 1, "Label: \n@A\nafter\n"},
      {"verbose one LF", "\n", 1, "Label: \n@\nafter\n"},
      {"verbose missing tool", "<missing>", 1, "Label: \n@after\n"},
      {"normal lines", "one\r\ntwo\n", 0, "Label: after\n"},
      {"normal missing tool", "<missing>", 0, "Label: after\n"},
  };
  for (const auto& c : cases) {
    WorkFolder work;
    const std::string tool = c.output == "<missing>"
                                 ? work.file("tools/zx7")
                                 : writePrintingTool(work, "tools/zx7", c.output);
    RecordingConsole console;
    BuildState state = BuildState::startUp(console);
    state.verbose = c.verbose;
    console.printText("Label: ");
    runTool(state, tool, {"a b", "c"});
    console.printLine("after");
    std::string expected = c.expected;
    const std::size_t at = expected.find('@');
    if (at != std::string::npos) expected.replace(at, 1, tool + " \"a b\" \"c\"");
    EXPECT_EQ(console.transcript(), expected) << c.name;
  }
}

TEST(ToolRunner, EchoIsForDisplayOnlyTheToolGetsTheVector) {
  WorkFolder work;
  const std::string tool = writeFakeTool(work, "tools/fake", "printf '[%s]' \"$@\"\n");
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.verbose = 1;
  runTool(state, tool, {"-v", "$x; rm -rf y", "two words"});
  EXPECT_EQ(console.transcript(),
            "\n" + tool + " -v \"$x; rm -rf y\" \"two words\"[-v][$x; rm -rf y][two words]\n");
}

// A console whose flush writes what has been said so far to a file, as a terminal would show
// it by then; a fake tool copies that file, so it shows what the terminal held when it started.
class FlushMarkingConsole final : public Console {
 public:
  explicit FlushMarkingConsole(std::string markerPath) : markerPath_(std::move(markerPath)) {}
  void printLine(std::string_view text) override {
    said_.append(text);
    said_ += '\n';
  }
  void printText(std::string_view text) override { said_.append(text); }
  void setColour(int) override {}
  void pauseFor(int) override {}
  void flush() override { std::ofstream(markerPath_, std::ios::binary) << said_; }

 private:
  std::string markerPath_;
  std::string said_;
};

TEST(ToolRunner, TheReportSoFarIsFlushedBeforeTheToolStarts) {
  for (const int verbose : {0, 1}) {
    SCOPED_TRACE("verbose " + std::to_string(verbose));
    WorkFolder work;
    const std::string tool = writeFakeTool(
        work, "tools/zx7",
        "cat " + shellQuote(work.file("flushed.txt")) + " > " + shellQuote(work.file("seen.txt")) +
            " 2>/dev/null || printf '<no flush>' > " + shellQuote(work.file("seen.txt")) + "\n");
    FlushMarkingConsole console(work.file("flushed.txt"));
    BuildState state = BuildState::startUp(console);
    state.verbose = verbose;
    console.printText("Label: ");
    runTool(state, tool, {"song"});
    EXPECT_EQ(work.read("seen.txt"), verbose ? "Label: \n" + tool + " \"song\"" : "Label: ");
  }
}

TEST(ToolRunner, ArgumentTextQuotesEveryArgumentButOptions) {
  EXPECT_EQ(argumentText({"--err", "-v", "/a b/\"c\".pt3", ""}),
            "--err -v \"/a b/\"c\".pt3\" \"\"");
  EXPECT_EQ(argumentText({}), "");
}

}  // namespace
