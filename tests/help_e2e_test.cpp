/*
 * Runs the program with arguments it should answer at once, with the help, the version or a
 * parameter error, and checks that it builds nothing. Each case fills a fresh working folder,
 * takes a snapshot, runs the program there and takes a second snapshot. Exit code and output must
 * match the case exactly, and both snapshots must be equal. The usage text below is a second copy,
 * so a change to the program's help has to be made here as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/run_command.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

namespace fs = std::filesystem;

// Every entry below the folder: its kind and permissions, and a file's bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // symlink_status does not follow a link, so a link is recorded with its own permissions. The
    // number is decimal: mode 0644 becomes 420.
    std::string value = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
    if (entry.is_regular_file()) {
      const std::vector<std::uint8_t> bytes = readFileBytes(entry.path());
      // Building the string from the byte range keeps zero bytes, so binary files compare in full;
      // a file holding ab with mode 0644 gives 420:ab.
      value += ":" + std::string(bytes.begin(), bytes.end());
    } else {
      value += entry.is_directory() ? ":folder" : ":other";
    }
    // Keys are relative to the folder and the map sorts them, so the unspecified order of the
    // directory walk cannot make two snapshots differ.
    entries[fs::relative(entry.path(), folder).string()] = value;
  }
  return entries;
}

// A working folder that a run would change at once: the example's sources, a game tape,
// leftovers of an earlier /nc run and an earlier finished tape.
void fillWorkingFolder(const WorkFolder& work) {
  // The copy comes before the writes: with no overwrite option it would fail on a file already
  // there.
  fs::copy(CADENZOR_SOURCE_DIR "/examples/demo", work.path(), fs::copy_options::recursive);
  work.write("game.tap", std::string(40, '\x13'));
  work.write("asm/variable.asm", ";old\r\n");
  work.write("screen.tap", "old screen tape");
  work.write("out_loader.tap", "earlier finished tape");
}

// Adjacent literals join into one string that is compared whole, so spaces and line ends count.
// The addresses run one per letter: a is 32029, m is twelve further at 32041 and u twenty further
// at 32049.
const char* const posixUsage =
    "usage: cadenzor [OPTION]... [PATH.tap]\n"
    "       cadenzor --help | --version\n"
    "Builds out_NAME.tap in the working folder (the current folder): one tape that\n"
    "loads the loading screen, the music and the game (NAME is the game tape's name).\n"
    "\n"
    "  /b, --basic             basic mode: the game is not loaded; the music keeps\n"
    "                          running in BASIC\n"
    "  /nc, --no-cleanup       keep the include files and intermediate tapes\n"
    "  /v, -v, --verbose       show each tool's command line and output\n"
    "  /tap:PATH, --tap=PATH   the game tape (default game.tap); a relative PATH is\n"
    "                          taken from the asm folder, or else the working folder\n"
    "  PATH.tap                the same, given as a bare path ending in .tap\n"
    "  /var:L, --var=L         the game variable the player watches, a letter a to u\n"
    "                          (addresses 32029 to 32049; default m, 32041)\n"
    "  -o PATH, --output=PATH  the finished tape (default out_NAME.tap), from the\n"
    "                          working folder; its folder must exist\n"
    "  --no-launch             do not open the finished tape\n"
    "  --image                 run the game's tape in the built-in Spectrum and put\n"
    "                          what its load leaves on the finished tape (needs the\n"
    "                          Spectrum ROMs)\n"
    "  --music-while-loading   play the music while the screen and the game load,\n"
    "                          by the music code's own loader (no instant loading)\n"
    "  --help, -h, /?, /h      this text\n"
    "  --version               the version\n"
    "\n"
    "The working folder holds:\n"
    "  game.tap          the finished game\n"
    "  screen.scr        optional: the loading screen (up to 6912 bytes)\n"
    "  bin/music01.pt3   the songs, numbered from 01 without gaps\n"
    "  asm/cadenzor.asm  the player's main source\n"
    "  tools/zx7         optional: used instead of the zx7 beside cadenzor\n"
    "  tools/pasmo       optional: used instead of the pasmo on the PATH\n"
    "\n"
    "Exit codes: 0 the run was clean; 1 an error was reported; 128 + N the run\n"
    "was stopped by signal N.\n";

struct AnswerCase {
  // Becomes the last part of the test's name, so it must be unique here and hold only letters,
  // digits and underscores.
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string output;  // standard output and error together
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase; without it a failure would print the struct's raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class AnswerWithoutBuilding : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerWithoutBuilding, LeavesTheFolderAsItWas) {
  const AnswerCase& c = GetParam();
  WorkFolder work;
  fillWorkingFolder(work);
  const std::map<std::string, std::string> before = snapshot(work.path());
  std::vector<std::string> argv = {CADENZOR_BINARY};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const CommandResult result = runProgram(argv, work.path());
  // EXPECT, not ASSERT, so one run reports a wrong exit code, wrong output and a changed folder
  // together.
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(snapshot(work.path()), before);
}

// A valid option before /H still ends in the help, while an unknown option before /h is reported
// instead of it. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Parameters, AnswerWithoutBuilding,
    ::testing::Values(
        AnswerCase{"LongHelp", {"--help"}, 0, posixUsage},
        AnswerCase{"ShortHelp", {"-h"}, 0, posixUsage},
        AnswerCase{"WindowsHelp", {"/?"}, 0, posixUsage},
        AnswerCase{"UpperCaseSlashH", {"/b", "/H"}, 0, posixUsage},
        AnswerCase{"Version", {"--version"}, 0, "cadenzor " + releaseVersion + "\n"},
        AnswerCase{"UnknownSlashOption", {"/nc", "/x"}, 1,
                   "ERROR!! Unknown parameter /x (see cadenzor --help)\n"},
        AnswerCase{"UnknownDashOption", {"--verbos", "/h"}, 1,
                   "ERROR!! Unknown parameter --verbos (see cadenzor --help)\n"},
        AnswerCase{"StrayWord", {"build"}, 1,
                   "ERROR!! Unknown parameter build (see cadenzor --help)\n"},
        AnswerCase{"AbsolutePathThatIsNoTape", {"/tmp/notes"}, 1,
                   "ERROR!! Unknown parameter /tmp/notes (see cadenzor --help)\n"},
        AnswerCase{"VariableOutsideAToU", {"--verbose", "/var:z"}, 1,
                   "ERROR!! /var:z: the game variable is one letter a to u (see cadenzor "
                   "--help)\n"},
        AnswerCase{"VariableWithoutALetter", {"/var"}, 1,
                   "ERROR!! /var: the game variable is one letter a to u (see cadenzor --help)\n"},
        AnswerCase{"OutputWithoutAPath", {"-o"}, 1,
                   "ERROR!! -o: a path must follow (see cadenzor --help)\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
