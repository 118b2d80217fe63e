#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "inputs/options.h"
#include "inputs/usage.h"

namespace {

struct CheckCase {
  std::string name;
  std::vector<std::string> parameters;
  Request request;
  std::string parameter;  // the one that decided; empty for a build
  OptionConventions conventions = OptionConventions::posix;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class ParameterCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ParameterCheckTest, DecidesBeforeAnythingRuns) {
  const CheckCase& c = GetParam();
  const ParameterCheck check = checkParameters(c.parameters, c.conventions);
  EXPECT_EQ(check.request, c.request);
  EXPECT_EQ(check.parameter, c.parameter);
}

// Cases that read the same on both platforms.
std::vector<CheckCase> commonCases() {
  return {
      {"NoParameters", {}, Request::build, ""},
      {"EveryOption", {"/b", "/nc", "/v", "/tap:x.tap", "/var:c"}, Request::build, ""},
      {"VariableOutOfRangeIsStillTheOption", {"/var:z", "/var", "/tap"}, Request::build, ""},
      {"BareTapePath", {"../My Game.tap"}, Request::build, ""},
      {"OtherWordsAreLeftAlone", {"notes.txt", ""}, Request::build, ""},
      {"LongHelp", {"--help"}, Request::usage, "--help"},
      {"ShortHelp", {"-h"}, Request::usage, "-h"},
      {"WindowsHelp", {"/?"}, Request::usage, "/?"},
      {"SlashH", {"/h"}, Request::usage, "/h"},
      {"Version", {"--version"}, Request::version, "--version"},
      {"UnknownSlashOption", {"/b", "/x"}, Request::unknownOption, "/x"},
      {"UnknownDashOption", {"-x"}, Request::unknownOption, "-x"},
      {"LongUnknownOption", {"--verbose"}, Request::unknownOption, "--verbose"},
      {"NoCleanupWithATail", {"/ncx"}, Request::unknownOption, "/ncx"},
      {"LoneDash", {"-"}, Request::unknownOption, "-"},
      {"UnknownBeforeHelpDecides", {"/x", "--help"}, Request::unknownOption, "/x"},
      {"HelpBeforeUnknownDecides", {"/h", "/x"}, Request::usage, "/h"},
      {"VersionAfterOptions", {"/b", "--version", "-h"}, Request::version, "--version"},
  };
}

// POSIX: parameters keep their case; "/tap" and "/var" count only at the start, and an
// absolute path is a path.
std::vector<CheckCase> posixCases() {
  return {
      {"UpperCaseHelp", {"/H"}, Request::usage, "/H"},
      {"UpperCaseOptions", {"/B", "/NC", "/VAR=U", "/TAP:../X.TAP"}, Request::build, ""},
      {"AbsoluteTapePath", {"/home/x/game.tap"}, Request::build, ""},
      {"TapePathUnderVar", {"/var/games/x.TAP"}, Request::build, ""},
      {"AbsolutePathOfAnotherFile", {"/home/x/notes"}, Request::unknownOption, "/home/x/notes"},
      {"UnknownKeepsItsCase", {"/X"}, Request::unknownOption, "/X"},
      {"VariableWord", {"/variable"}, Request::unknownOption, "/variable"},
      {"TapeWord", {"/tapes/x"}, Request::unknownOption, "/tapes/x"},
  };
}

// Windows: the parameters arrive lower-cased, and "/tap" and "/var" count anywhere.
std::vector<CheckCase> windowsCases() {
  return {
      {"VariableWord", {"/variable"}, Request::build, ""},
      {"TapeWord", {"/tapes/x"}, Request::build, ""},
      {"TapeOptionInside", {"x/tap:y"}, Request::build, ""},
      {"BackslashTapePath", {"..\\my game.tap"}, Request::build, ""},
      {"UnknownWithBackslash", {"/x\\y"}, Request::unknownOption, "/x\\y"},
  };
}

// The common cases and a platform's own, under that platform's conventions.
std::vector<CheckCase> casesFor(OptionConventions conventions) {
  std::vector<CheckCase> cases = commonCases();
  const std::vector<CheckCase> own =
      conventions == OptionConventions::windows ? windowsCases() : posixCases();
  cases.insert(cases.end(), own.begin(), own.end());
  for (CheckCase& c : cases) c.conventions = conventions;
  return cases;
}

// Both platforms' rules, whichever this program runs on.
INSTANTIATE_TEST_SUITE_P(Posix, ParameterCheckTest,
                         ::testing::ValuesIn(casesFor(OptionConventions::posix)),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Windows, ParameterCheckTest,
                         ::testing::ValuesIn(casesFor(OptionConventions::windows)),
                         [](const auto& info) { return info.param.name; });

// The usage text names every option the tool takes and both exit codes, with each
// platform's paths and tools.
TEST(Usage, NamesEveryOptionAndTheExitCodes) {
  struct Case {
    OptionConventions conventions;
    std::vector<const char*> own;
  };
  const Case cases[] = {
      {OptionConventions::posix, {"../game.tap", "bin/music01.pt3", "tools/pasmo", "signal"}},
      {OptionConventions::windows, {"..\\game.tap", "bin\\music01.pt3", "tools\\pasmo.exe"}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : usageText(c.conventions)) text += line + "\n";
    std::vector<const char*> words = {"/b ",    "/nc ",      "/v ",         "/tap:PATH",
                                      "PATH.tap", "/var:L",  "--help",      "-h",
                                      "/?",     "/h",        "--version",   "screen.scr",
                                      "cadenzor.asm", "Exit codes: 0", "; 1 "};
    words.insert(words.end(), c.own.begin(), c.own.end());
    for (const char* word : words) EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  std::string posix;
  for (const std::string& line : usageText(OptionConventions::posix)) posix += line;
  EXPECT_EQ(posix.find("pasmo.exe"), std::string::npos);
}

}  // namespace
