#include "inputs/options.h"

#include <gtest/gtest.h>

#include "asmgen/input_includes.h"
#include "core/run_end.h"
#include "inputs/command_line.h"
#include "platform/system.h"
#include "support/recording_console.h"
#include "support/work_folder.h"

namespace {

struct OptionCase {
  std::vector<std::string> parameters;
  int varAddress;
  std::string gameTapePath;
  int basicMode;
  int noCleanup;
  int verbose;
};

class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsTest, SetsTheFields) {
  const OptionCase& c = GetParam();
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  state.parameters = c.parameters;
  parseOptions(state);
  writeVariableAsm(state);
  EXPECT_EQ(state.varAddress, c.varAddress);
  EXPECT_EQ(state.gameTapePath, c.gameTapePath);
  EXPECT_EQ(state.basicMode, c.basicMode);
  EXPECT_EQ(state.noCleanup, c.noCleanup);
  EXPECT_EQ(state.verbose, c.verbose);
  EXPECT_EQ(work.read("asm/variable.asm"), ";Cadenzor Quillmere 2017 v1.8\r\nVARM\t\tequ \t" +
                                               std::to_string(c.varAddress) + "\r\nBASICMODE EQU " +
                                               std::to_string(c.basicMode) + "\r\n");
  const std::string report =
      std::string("Variable to use \t: ") + static_cast<char>(c.varAddress - 31932) + "\n";
  EXPECT_TRUE(console.transcript().ends_with(report)) << console.transcript();
}

// POSIX: parameters keep their case, "\" in a path is read as "/", and "/tap" and "/var" count
// only at the start of a parameter.
std::vector<OptionCase> posixCases() {
  return {
      OptionCase{{}, 32041, "../game.tap", 0, 0, 0},
      OptionCase{{"/VAR:A"}, 32029, "../game.tap", 0, 0, 0},
      OptionCase{{"/var"}, 32046, "../game.tap", 0, 0, 0},
      OptionCase{{"/var:z"}, 32041, "../game.tap", 0, 0, 0},
      OptionCase{{"/var:a", "/var:z"}, 32029, "../game.tap", 0, 0, 0},
      OptionCase{{"/var=u"}, 32049, "../game.tap", 0, 0, 0},
      OptionCase{{"/tap:..\\other.tap"}, 32041, "../other.tap", 0, 0, 0},
      OptionCase{{"/TAP:../Other.TAP"}, 32041, "../Other.TAP", 0, 0, 0},
      OptionCase{{"/tap"}, 32041, "", 0, 0, 0},
      OptionCase{{"..\\My Game.TAP"}, 32041, "../My Game.TAP", 0, 0, 0},
      OptionCase{{"/var/games/x.tap"}, 32041, "/var/games/x.tap", 0, 0, 0},
      OptionCase{{"/tapes/x.tap"}, 32041, "/tapes/x.tap", 0, 0, 0},
      OptionCase{{"/b", "/B"}, 32041, "../game.tap", 1, 0, 0},
      OptionCase{{"/NC", "/v"}, 32041, "../game.tap", 0, 1, 1},
      OptionCase{{"/var:b", "/V"}, 32030, "../game.tap", 0, 0, 1},
      OptionCase{{"/vx", "/b2", "/variable"}, 32041, "../game.tap", 0, 0, 0},
      OptionCase{{"a.tap", "/tap=b.tap"}, 32041, "b.tap", 0, 0, 0},
  };
}

// Windows: the parameters arrive lower-cased from the command line, paths are taken as given,
// and "/tap" and "/var" count anywhere in a parameter.
std::vector<OptionCase> windowsCases() {
  return {
      OptionCase{{}, 32041, "..\\game.tap", 0, 0, 0},
      OptionCase{{"/var:a"}, 32029, "..\\game.tap", 0, 0, 0},
      OptionCase{{"/var"}, 32046, "..\\game.tap", 0, 0, 0},
      OptionCase{{"/var:z"}, 32041, "..\\game.tap", 0, 0, 0},
      OptionCase{{"/var:a", "/var:z"}, 32029, "..\\game.tap", 0, 0, 0},
      OptionCase{{"/var=u"}, 32049, "..\\game.tap", 0, 0, 0},
      OptionCase{{"/tap:..\\other.tap"}, 32041, "..\\other.tap", 0, 0, 0},
      OptionCase{{"/tap:../other.tap"}, 32041, "../other.tap", 0, 0, 0},
      OptionCase{{"/tap"}, 32041, "", 0, 0, 0},
      OptionCase{{"..\\my game.tap"}, 32041, "..\\my game.tap", 0, 0, 0},
      OptionCase{{"/var/games/x.tap"}, 32044, "/var/games/x.tap", 0, 0, 0},
      OptionCase{{"..\\var\\x.tap"}, 32041, "..\\var\\x.tap", 0, 0, 0},
      OptionCase{{"../var/x.tap"}, 32044, "../var/x.tap", 0, 0, 0},
      OptionCase{{"/tapes/x.tap"}, 32041, "s/x.tap", 0, 0, 0},
      OptionCase{{"x/tap:y"}, 32041, ":y", 0, 0, 0},
      OptionCase{{"/b", "/b"}, 32041, "..\\game.tap", 1, 0, 0},
      OptionCase{{"/nc", "/v"}, 32041, "..\\game.tap", 0, 1, 1},
      OptionCase{{"/var:b", "/v"}, 32030, "..\\game.tap", 0, 0, 1},
      OptionCase{{"/vx", "/b2", "/variable"}, 32033, "..\\game.tap", 0, 0, 0},
      OptionCase{{"a.tap", "/tap=b.tap"}, 32041, "b.tap", 0, 0, 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Parameters, OptionsTest,
                         ::testing::ValuesIn(platform::usesWindowsConventions() ? windowsCases()
                                                                                : posixCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Options, BasicModeNoticeForEveryB) {
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  state.parameters = {"/b", "/b"};
  parseOptions(state);
  writeVariableAsm(state);
  const std::string notice = "{14} !! Basic Mode Found, using JP 56 on return! !!\n{10}";
  EXPECT_EQ(console.transcript(), notice + notice + "Variable to use \t: m\n");
}

TEST(Options, TurkishLocaleDoesNotChangeTheVariableLetter) {
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  state.parameters = {"/VAR:I"};
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  parseOptions(state);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(state.varAddress, 32037);
}

TEST(Options, VariableFileThatCannotBeCreatedEndsTheRun) {
  WorkFolder work(false);
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  parseOptions(state);
  EXPECT_THROW(writeVariableAsm(state), RunEnded);
  EXPECT_EQ(console.transcript(), "{12}ERROR!! Could not save asm\\variable.asm\n{7}<pause 2000>");
}

struct SplitCase {
  std::string commandLine;
  std::vector<std::string> parameters;
};

class SplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitterTest, SplitsLikeTheWindowsTool) {
  EXPECT_EQ(splitCommandLine(GetParam().commandLine), GetParam().parameters);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SplitterTest,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{"cadenzor.exe", {"cadenzor.exe"}},
        SplitCase{"cadenzor.exe   /b  /nc", {"cadenzor.exe", "/b", "/nc"}},
        SplitCase{"\"C:\\Program Files\\cadenzor.exe\" /v",
                  {"C:\\Program Files\\cadenzor.exe", "/v"}},
        SplitCase{"x \"..\\My Game.TAP\"", {"x", "..\\My Game.TAP"}},
        SplitCase{"x /tap:\"..\\my game.tap\" /b", {"x", "/tap:..\\my game.tap", "/b"}},
        SplitCase{"x \"ab\"cd", {"x", "ab", "cd"}}, SplitCase{"x /VAR:A", {"x", "/VAR:A"}},
        SplitCase{"x /tap:..\\other.tap", {"x", "/tap:..\\other.tap"}},
        SplitCase{"x \"unterminated quote", {"x", "unterminated quote"}},
        SplitCase{"x a\"b c", {"x", "ab c"}}, SplitCase{"x a\\\"b c\"", {"x", "a\\b c"}},
        SplitCase{"x\ttab", {"x\ttab"}}, SplitCase{"x \"\" y", {"x", "", "y"}}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

}  // namespace
