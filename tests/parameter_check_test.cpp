/*
 * Checks readCommandLine, which turns a list of parameters into either settings for a build or an
 * answer: usage, version or an error line. Each row holds the parameters, the conventions to read
 * them by and the expected result; the test starts from known settings, so a tape or variable that
 * no option touches must come back unchanged. sharedCases builds the rows that hold under both
 * conventions, posixCases and windowsCases add their own, and allCases joins them into one suite.
 * A separate test checks the usage text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "inputs/options.h"
#include "inputs/usage.h"

namespace {

constexpr OptionConventions posix = OptionConventions::posix;
constexpr OptionConventions windows = OptionConventions::windows;

// What a command line asks for: a build with these options, or an answer.
struct Expected {
  // The defaults describe a build with no options, so a row names only the fields its parameters
  // change.
  int varAddress = memoryMap::defaultVariable;
  // Empty means that no tape was named: the path must stay as it was at the start and
  // gameTapeGiven must be false.
  std::optional<std::string> gameTapePath = std::nullopt;
  std::optional<std::string> outputPath = std::nullopt;
  int basicMode = 0;
  // Counts each request for basic mode, while basicMode stays 1 however often it is asked for.
  int basicNotices = 0;
  int noCleanup = 0;
  int verbose = 0;
  bool noLaunch = false;
  bool musicWhileLoading = false;
};

struct CommandLineCase {
  std::string name;
  OptionConventions conventions;
  std::vector<std::string> parameters;
  Expected options;        // for a build
  Request request = Request::build;
  // Build, usage and version rows leave this out, and the test then checks that no error line was
  // set.
  std::string error = "";  // the whole error line, for Request::error
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ReadsTheParameters) {
  const CommandLineCase& c = GetParam();
  RunSettings start;
  start.varAddress = memoryMap::defaultVariable;
  // No row's parameters contain this text, so a tape path that was left alone can be told from one
  // that was replaced.
  start.gameTapePath = "<default>";
  const CommandLine line = readCommandLine(c.parameters, start, c.conventions);
  EXPECT_EQ(line.request, c.request);
  EXPECT_EQ(line.error, c.error);
  // Rows from fails and answers hold an Expected with nothing but its defaults, so comparing
  // settings would say nothing for them.
  if (c.request != Request::build) return;
  const RunSettings& s = line.settings;
  EXPECT_EQ(s.varAddress, c.options.varAddress);
  EXPECT_EQ(s.gameTapePath, c.options.gameTapePath.value_or("<default>"));
  EXPECT_EQ(s.gameTapeGiven, c.options.gameTapePath.has_value());
  EXPECT_EQ(s.outputPath, c.options.outputPath.value_or(""));
  EXPECT_EQ(s.basicMode, c.options.basicMode);
  EXPECT_EQ(line.basicNotices, c.options.basicNotices);
  EXPECT_EQ(s.noCleanup, c.options.noCleanup);
  EXPECT_EQ(s.verbose, c.options.verbose);
  EXPECT_EQ(s.noLaunch, c.options.noLaunch);
  EXPECT_EQ(s.musicWhileLoading, c.options.musicWhileLoading);
}

// The error is compared whole, so a change to this frame in the program has to be made here too; a
// row gives only the message inside it.
std::string seeHelp(const std::string& message) {
  return "ERROR!! " + message + " (see cadenzor --help)";
}

CommandLineCase fails(std::string name, OptionConventions conventions,
                      std::vector<std::string> parameters, const std::string& message) {
  // The empty braces stand for an Expected with its defaults. The by-value arguments are moved
  // into the row, so they must not be read after this.
  return {std::move(name), conventions, std::move(parameters), {}, Request::error,
          seeHelp(message)};
}

CommandLineCase answers(std::string name, OptionConventions conventions,
                        std::vector<std::string> parameters, Request request) {
  return {std::move(name), conventions, std::move(parameters), {}, request};
}

// The slash options, their long and short forms, and what both conventions read alike.
std::vector<CommandLineCase> sharedCases(OptionConventions c, const std::string& suffix) {
  // The rows are built twice, once for each convention, and land in one suite where GoogleTest
  // wants each name once, so one set needs a suffix.
  const auto named = [&suffix](const char* name) { return std::string(name) + suffix; };
  // Parameters are read from left to right, and the first that asks for help or the version, or is
  // wrong, decides: /h /x gives the usage text, /x --help an error. Among repeated values the
  // later wins. -o takes the next parameter as its value whatever it looks like, so -o --help
  // names an output called --help. Flags take no value or tail, so --verbose=1 and /ncx are
  // unknown. The variable's address is 32029 plus the letter's distance from a: u gives 32049, and
  // v is the first letter refused.
  return {
      {named("NoParameters"), c, {}, {}},
      {named("SlashFlags"), c, {"/b", "/nc", "/v"},
       {.basicMode = 1, .basicNotices = 1, .noCleanup = 1, .verbose = 1}},
      {named("LongFlags"), c, {"--basic", "--no-cleanup", "--verbose", "--no-launch"},
       {.basicMode = 1, .basicNotices = 1, .noCleanup = 1, .verbose = 1, .noLaunch = true}},
      {named("ShortVerbose"), c, {"-v"}, {.verbose = 1}},
      {named("MusicWhileLoading"), c, {"--music-while-loading"}, {.musicWhileLoading = true}},
      {named("BasicModeTwiceGivesTwoNotices"), c, {"/b", "--basic"},
       {.basicMode = 1, .basicNotices = 2}},
      {named("SlashVariable"), c, {"/var:a"}, {.varAddress = 32029}},
      {named("SlashVariableAfterEquals"), c, {"/var=u"}, {.varAddress = 32049}},
      {named("LongVariable"), c, {"--var=b"}, {.varAddress = 32030}},
      {named("LongVariableAsNextParameter"), c, {"--var", "c"}, {.varAddress = 32031}},
      {named("LaterVariableWins"), c, {"/var:a", "--var=t"}, {.varAddress = 32048}},
      {named("SlashTape"), c, {"/tap:x.tap"}, {.gameTapePath = "x.tap"}},
      {named("LongTape"), c, {"--tap=games/x.tap"}, {.gameTapePath = "games/x.tap"}},
      {named("LongTapeAsNextParameter"), c, {"--tap", "x.tap"}, {.gameTapePath = "x.tap"}},
      {named("TapeOfAnyName"), c, {"--tap=game.bin"}, {.gameTapePath = "game.bin"}},
      {named("LaterTapeWins"), c, {"a.tap", "/tap=b.tap"}, {.gameTapePath = "b.tap"}},
      {named("ShortOutput"), c, {"-o", "out/x.tap"}, {.outputPath = "out/x.tap"}},
      {named("ShortOutputAttached"), c, {"-ox.tap"}, {.outputPath = "x.tap"}},
      {named("LongOutput"), c, {"--output=x.tap"}, {.outputPath = "x.tap"}},
      {named("LongOutputAsNextParameter"), c, {"--output", "y.tap"}, {.outputPath = "y.tap"}},
      {named("OutputThatLooksLikeAnOption"), c, {"-o", "--help"}, {.outputPath = "--help"}},
      answers(named("LongHelp"), c, {"--help"}, Request::usage),
      answers(named("ShortHelp"), c, {"-h"}, Request::usage),
      answers(named("WindowsHelp"), c, {"/?"}, Request::usage),
      answers(named("SlashH"), c, {"/h"}, Request::usage),
      answers(named("Version"), c, {"--version"}, Request::version),
      answers(named("HelpBeforeAnUnknownParameter"), c, {"/h", "/x"}, Request::usage),
      answers(named("VersionAfterOptions"), c, {"/b", "--version", "-h"}, Request::version),
      fails(named("UnknownSlashOption"), c, {"/b", "/x"}, "Unknown parameter /x"),
      fails(named("UnknownDashOption"), c, {"-x"}, "Unknown parameter -x"),
      fails(named("StrayWord"), c, {"build"}, "Unknown parameter build"),
      fails(named("OtherFile"), c, {"notes.txt"}, "Unknown parameter notes.txt"),
      fails(named("EmptyParameter"), c, {""}, "Empty parameter"),
      fails(named("NoCleanupWithATail"), c, {"/ncx"}, "Unknown parameter /ncx"),
      fails(named("NcIsNoLongOption"), c, {"--nc"}, "Unknown parameter --nc"),
      fails(named("LongFlagWithAValue"), c, {"--verbose=1"}, "Unknown parameter --verbose=1"),
      fails(named("ShortVerboseWithATail"), c, {"-vx"}, "Unknown parameter -vx"),
      fails(named("LoneDash"), c, {"-"}, "Unknown parameter -"),
      fails(named("UnknownBeforeHelpDecides"), c, {"/x", "--help"}, "Unknown parameter /x"),
      fails(named("VariableAfterU"), c, {"/var:z"}, "/var:z: the game variable is one letter a to u"),
      fails(named("VariableJustAfterU"), c, {"/var:v"},
            "/var:v: the game variable is one letter a to u"),
      fails(named("VariableWithoutALetter"), c, {"/var"},
            "/var: the game variable is one letter a to u"),
      fails(named("VariableWithAnEmptyLetter"), c, {"--var="},
            "--var=: the game variable is one letter a to u"),
      fails(named("VariableOfTwoLetters"), c, {"/var:ab"},
            "/var:ab: the game variable is one letter a to u"),
      fails(named("LongVariableAtTheEnd"), c, {"--var"},
            "--var: the game variable is one letter a to u"),
      fails(named("BadVariableAsNextParameter"), c, {"--var", "7"},
            "--var 7: the game variable is one letter a to u"),
      fails(named("FirstErrorDecides"), c, {"/var:a", "/var:z", "build"},
            "/var:z: the game variable is one letter a to u"),
      fails(named("TapeWithoutAPath"), c, {"/tap"}, "/tap: a path must follow"),
      fails(named("LongTapeWithAnEmptyPath"), c, {"--tap="}, "--tap=: a path must follow"),
      fails(named("OutputAtTheEnd"), c, {"/b", "-o"}, "-o: a path must follow"),
      fails(named("LongOutputWithAnEmptyPath"), c, {"--output="}, "--output=: a path must follow"),
  };
}

// POSIX: parameters keep their case and options are matched without regard to it; "\" in a
// path is read as "/"; "/tap" and "/var" count only at the start of a parameter.
std::vector<CommandLineCase> posixCases() {
  std::vector<CommandLineCase> cases = sharedCases(posix, "");
  // /var and /tap are options here only when they stand alone or are followed by a colon or an
  // equals sign. That leaves /var/games/x.tap to be taken as a tape by its ending, while /variable
  // and /tapes/x are unknown. Case is ignored in the variable's letter too, so /VAR=U is 32049,
  // but ../X.TAP keeps its capitals.
  const std::vector<CommandLineCase> own = {
      {"UpperCaseOptions", posix, {"/B", "/NC", "--VERBOSE", "/VAR=U", "/TAP:../X.TAP"},
       {.varAddress = 32049, .gameTapePath = "../X.TAP", .basicMode = 1, .basicNotices = 1,
        .noCleanup = 1, .verbose = 1}},
      {"UpperCaseVariableLetter", posix, {"/VAR:A"}, {.varAddress = 32029}},
      {"TapeWithBackslashes", posix, {"/tap:..\\other.tap"}, {.gameTapePath = "../other.tap"}},
      {"BareTapeKeepsItsCase", posix, {"..\\My Game.TAP"}, {.gameTapePath = "../My Game.TAP"}},
      {"OutputKeepsItsCase", posix, {"--output=Out\\Game.TAP"}, {.outputPath = "Out/Game.TAP"}},
      {"AbsoluteTapePath", posix, {"/home/x/game.tap"}, {.gameTapePath = "/home/x/game.tap"}},
      {"PathStartingWithVarIsATape", posix, {"/var/games/x.tap"},
       {.gameTapePath = "/var/games/x.tap"}},
      {"PathStartingWithTapIsATape", posix, {"/tapes/x.tap"}, {.gameTapePath = "/tapes/x.tap"}},
      answers("UpperCaseHelp", posix, {"/H"}, Request::usage),
      fails("AbsolutePathOfAnotherFile", posix, {"/home/x/notes"},
            "Unknown parameter /home/x/notes"),
      fails("UnknownKeepsItsCase", posix, {"/X"}, "Unknown parameter /X"),
      fails("VariableWord", posix, {"/variable"}, "Unknown parameter /variable"),
      fails("TapeWord", posix, {"/tapes/x"}, "Unknown parameter /tapes/x"),
  };
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

// Windows: the parameters arrive lower-cased, paths are taken as given, and "/tap" and "/var"
// count anywhere in a parameter, except inside a path ending in .tap where they do not start it,
// and inside a dash option.
std::vector<CommandLineCase> windowsCases() {
  // The suffix reaches only the shared rows; the rows below have to spell OnWindows out
  // themselves.
  std::vector<CommandLineCase> cases = sharedCases(windows, "OnWindows");
  // Because /var is found at any place, x/var:b sets the variable, and /variable is a bad variable
  // rather than an unknown parameter. An option at the start wins over one inside its value, so
  // /tap:../var/x.tap is a tape path. A bare ../var/x.tap holds /var too, but it ends in .tap and
  // does not start with /var, so it is a tape.
  const std::vector<CommandLineCase> own = {
      {"TapeWithBackslashesOnWindows", windows, {"/tap:..\\other.tap"},
       {.gameTapePath = "..\\other.tap"}},
      {"BareTapeOnWindows", windows, {"..\\my game.tap"}, {.gameTapePath = "..\\my game.tap"}},
      {"VariableInsideAParameterOnWindows", windows, {"x/var:b"}, {.varAddress = 32030}},
      {"TapeInsideAParameterOnWindows", windows, {"x/tap:y"}, {.gameTapePath = "y"}},
      {"TapeFolderNamedVarOnWindows", windows, {"../var/x.tap"},
       {.gameTapePath = "../var/x.tap"}},
      {"TapeOptionOverAFolderNamedVarOnWindows", windows, {"/tap:../var/x.tap"},
       {.gameTapePath = "../var/x.tap"}},
      fails("VariableWordOnWindows", windows, {"/variable"},
            "/variable: the game variable is one letter a to u"),
      fails("UnknownWithBackslashOnWindows", windows, {"/x\\y"}, "Unknown parameter /x\\y"),
      // A dash option's value is its own, whatever slash words it holds.
      {"DashOptionValuesWithSlashWordsOnWindows", windows,
       {"--output=c:/tapes/var/b.tzx", "--tap=d:/nc/v/x.tap"},
       {.gameTapePath = "d:/nc/v/x.tap", .outputPath = "c:/tapes/var/b.tzx"}},
  };
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

std::vector<CommandLineCase> allCases() {
  std::vector<CommandLineCase> cases = posixCases();
  const std::vector<CommandLineCase> own = windowsCases();
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and has to be unique across both tables.
INSTANTIATE_TEST_SUITE_P(Parameters, CommandLineTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

// The usage text names every option in both its forms, and both exit codes, in lines that fit
// a terminal of 80 columns, for either platform.
TEST(Usage, NamesEveryOptionAndTheExitCodes) {
  for (const OptionConventions conventions : {posix, windows}) {
    std::string text;
    for (const std::string& line : usageText(conventions)) {
      // A line of exactly 80 passes. size counts bytes, which equals columns as long as the text
      // is plain ASCII.
      EXPECT_LE(line.size(), 80u) << line;
      // The line break keeps a phrase from matching across two lines, so each one has to stand
      // whole on a single line.
      text += line + "\n";
    }
    for (const char* word :
         {"/b, --basic", "/nc, --no-cleanup", "/v, -v, --verbose", "/tap:PATH, --tap=PATH",
          "PATH.tap", "/var:L, --var=L", "-o PATH, --output=PATH", "--no-launch", "--image",
          "--music-while-loading", "--help", "-h",
          "/?", "/h", "--version", "game.tap", "screen.scr", "music01.pt3", "cadenzor.asm",
          "Exit codes: 0", "; 1 "}) {
      // This is a plain substring search, so spaces, commas and capitals must match the usage text
      // exactly; rewording an option there means changing this list as well.
      EXPECT_NE(text.find(word), std::string::npos) << word;
    }
  }
}

}  // namespace
