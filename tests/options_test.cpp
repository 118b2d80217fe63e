/*
 * Checks how a command line becomes build options and what the build writes from them. Each
 * OptionCase row goes into a BuildState, parseOptions fills the fields, and writeVariableAsm then
 * saves asm/variable.asm and reports the variable's letter, so parseOptions has to run first. The
 * same test runs over a POSIX and a Windows table on either platform, because the conventions are
 * passed in. A further table feeds whole command-line strings to splitCommandLine.
 */
#include "inputs/options.h"

#include <gtest/gtest.h>

#include "asmgen/input_includes.h"
#include "core/run_end.h"
#include "inputs/command_line.h"
#include "platform/system.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

// The game tape's path when no option names one.
const std::string defaultTape = "<default>";

// conventions has a default, so the POSIX rows leave it out and withConventions sets it for the
// Windows ones.
struct OptionCase {
  std::string name;
  std::vector<std::string> parameters;
  int varAddress;
  char variableLetter;  // as the run reports it
  std::string gameTapePath;
  int basicMode;
  int noCleanup;
  int verbose;
  OptionConventions conventions = OptionConventions::posix;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// in place of raw bytes.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsTest, SetsTheFields) {
  const OptionCase& c = GetParam();
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  state.parameters = c.parameters;
  parseOptions(state, c.conventions);
  writeVariableAsm(state);
  EXPECT_EQ(state.varAddress, c.varAddress);
  // defaultTape is only a marker, so it is swapped for the default path before comparing.
  EXPECT_EQ(state.gameTapePath,
            c.gameTapePath == defaultTape ? pathFromAsm("game.tap") : c.gameTapePath);
  EXPECT_EQ(state.basicMode, c.basicMode);
  EXPECT_EQ(state.noCleanup, c.noCleanup);
  EXPECT_EQ(state.verbose, c.verbose);
  EXPECT_EQ(work.read("asm/variable.asm"), ";" + titleLine + "\r\nVARM\t\tequ \t" +
                                               std::to_string(c.varAddress) + "\r\nBASICMODE EQU " +
                                               std::to_string(c.basicMode) + "\r\n");
  // Only the end is compared, as basic mode puts its notices before this line.
  const std::string report = std::string("Variable to use \t: ") + c.variableLetter + "\n";
  EXPECT_TRUE(console.transcript().ends_with(report)) << console.transcript();
}

// What parseOptions makes of a command line; the command line itself, with every bad case, is
// read by the table of the parameter tests.
std::vector<OptionCase> posixCases() {
  // The address is 32029 plus the letter's distance from a: m is 12 further, 32041, and u is 20
  // further, 32049.
  return {
      OptionCase{"NoParameters", {}, 32041, 'm', defaultTape, 0, 0, 0},
      OptionCase{"UpperCaseVariableLetter", {"/VAR:A"}, 32029, 'a', defaultTape, 0, 0, 0},
      OptionCase{"LastLetterUAfterAnEqualsSign", {"/var=u"}, 32049, 'u', defaultTape, 0, 0, 0},
      OptionCase{
          "TapeWithBackslashes", {"/tap:..\\other.tap"}, 32041, 'm', "../other.tap", 0, 0, 0},
      OptionCase{"BasicModeInEitherCase", {"/b", "/B"}, 32041, 'm', defaultTape, 1, 0, 0},
      OptionCase{"NoCleanupAndVerbose", {"/NC", "-v"}, 32041, 'm', defaultTape, 0, 1, 1},
      OptionCase{"LongForms", {"--var=b", "--verbose", "--basic", "--no-cleanup", "--tap=x.tap"},
                 32030, 'b', "x.tap", 1, 1, 1},
  };
}

std::vector<OptionCase> windowsCases() {
  // These rows are in lower case, the form in which parameters reach the Windows conventions, and
  // the backslash in the tape path stays.
  return {
      OptionCase{"NoParameters", {}, 32041, 'm', defaultTape, 0, 0, 0},
      OptionCase{"VariableLetter", {"/var:a"}, 32029, 'a', defaultTape, 0, 0, 0},
      OptionCase{
          "TapeWithBackslashes", {"/tap:..\\other.tap"}, 32041, 'm', "..\\other.tap", 0, 0, 0},
      OptionCase{"BasicModeTwice", {"/b", "/b"}, 32041, 'm', defaultTape, 1, 0, 0},
      OptionCase{"NoCleanupAndVerbose", {"/nc", "/v"}, 32041, 'm', defaultTape, 0, 1, 1},
      OptionCase{"LongForms", {"--var=b", "--verbose", "--basic", "--no-cleanup", "--tap=x.tap"},
                 32030, 'b', "x.tap", 1, 1, 1},
  };
}

std::vector<OptionCase> withConventions(std::vector<OptionCase> cases,
                                        OptionConventions conventions) {
  for (OptionCase& c : cases) c.conventions = conventions;
  return cases;
}

// Both platforms' rules, whichever this program runs on.
INSTANTIATE_TEST_SUITE_P(Posix, OptionsTest, ::testing::ValuesIn(posixCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Windows, OptionsTest,
                         ::testing::ValuesIn(withConventions(windowsCases(),
                                                             OptionConventions::windows)),
                         [](const auto& info) { return info.param.name; });

TEST(Options, TheSystemsOwnConventions) {
  EXPECT_EQ(platformConventions(), platform::usesWindowsConventions()
                                       ? OptionConventions::windows
                                       : OptionConventions::posix);
}

TEST(Options, BasicModeNoticeForEveryB) {
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  // Both conventions read /b alike, so the call below can leave them to the default. Each /b gives
  // its own notice, though basicMode stays 1, and the notices come before the line that
  // writeVariableAsm prints.
  state.parameters = {"/b", "/b"};
  parseOptions(state);
  writeVariableAsm(state);
  const std::string notice = "{14} !! Basic Mode Found, using JP 56 on return! !!\n{10}";
  EXPECT_EQ(console.transcript(), notice + notice + "Variable to use \t: m\n");
}

TEST(Options, VariableFileThatCannotBeCreatedEndsTheRun) {
  WorkFolder work(false);
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  parseOptions(state);
  // The run ends by an exception, so the test can still read the console afterwards. The exact
  // transcript has no variable line: that one is printed only when the file could be saved.
  EXPECT_THROW(writeVariableAsm(state), RunEnded);
  EXPECT_EQ(console.transcript(), "{12}ERROR!! Could not save asm\\variable.asm\n{7}<pause 2000>");
}

// parameters includes the program's own name, which the splitter returns like the rest.
struct SplitCase {
  std::string name;
  std::string commandLine;
  std::vector<std::string> parameters;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitterTest, SplitsLikeTheWindowsTool) {
  EXPECT_EQ(splitCommandLine(GetParam().commandLine), GetParam().parameters);
}

// Only a space outside quotes separates, and a run of spaces counts as one. A quote may open in
// the middle of a parameter, but a closing quote ends it, so "ab"cd gives ab and cd. A backslash
// is kept and does not escape the quote after it: a\"b c" gives a\b c. An unclosed quote runs to
// the end of the line, and an empty pair of quotes gives an empty parameter.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SplitterTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"ProgramAlone", "cadenzor.exe", {"cadenzor.exe"}},
        SplitCase{"RunsOfSpaces", "cadenzor.exe   /b  /nc", {"cadenzor.exe", "/b", "/nc"}},
        SplitCase{"QuotedProgramPath",
                  "\"C:\\Program Files\\cadenzor.exe\" /v",
                  {"C:\\Program Files\\cadenzor.exe", "/v"}},
        SplitCase{"QuotedParameter", "x \"..\\My Game.TAP\"", {"x", "..\\My Game.TAP"}},
        SplitCase{"QuotesInsideAParameter",
                  "x /tap:\"..\\my game.tap\" /b",
                  {"x", "/tap:..\\my game.tap", "/b"}},
        SplitCase{"ClosingQuoteEndsTheParameter", "x \"ab\"cd", {"x", "ab", "cd"}},
        SplitCase{"CaseKept", "x /VAR:A", {"x", "/VAR:A"}},
        SplitCase{"BackslashesKept", "x /tap:..\\other.tap", {"x", "/tap:..\\other.tap"}},
        SplitCase{"UnterminatedQuote", "x \"unterminated quote", {"x", "unterminated quote"}},
        SplitCase{"QuoteOpenedInsideAParameter", "x a\"b c", {"x", "ab c"}},
        SplitCase{"BackslashBeforeAQuote", "x a\\\"b c\"", {"x", "a\\b c"}},
        SplitCase{"TabIsNoSeparator", "x\ttab", {"x\ttab"}},
        SplitCase{"EmptyQuotedParameter", "x \"\" y", {"x", "", "y"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
