/*
 * Runs the assembler stage in temporary working folders and compares its whole console transcript
 * and the files it leaves. Most tests put a small shell script in place of pasmo that logs its
 * arguments, so the exact argument lists can be checked. The stage runs the assembler twice, first
 * for cadenzorbas.tap and then for cadenzor.bin with its symbol file. The last tests use the real
 * packer and assembler, once for a whole build and once for a source with an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "core/run_end.h"
#include "driver/run.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tools/assembly.h"
#include "tools_fake_tools.h"

namespace {

// Counts line ends, so a last line without one would not be counted.
int countLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Records each run's arguments, one run a line, and prints its last argument's name.
const char* recordingAssembler =
    "printf '[%s]' \"$@\" >> ../pasmo.log\necho >> ../pasmo.log\necho \"made ${4##*/}\"\n";

// The base must end in a slash, since folder and file names are simply appended to it. A run that
// ends early is marked with "<ended>" after its transcript, so one comparison covers both the
// output and the way the run ended.
std::string assembleIn(const std::string& base, int verbose = 0) {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = base;
  state.verbose = verbose;
  // The stage is started from the asm folder, which is why the fake tools reach the base folder's
  // log as "../pasmo.log".
  CurrentDirectory inside(base + "asm");
  try {
    assemblePlayer(state);
  } catch (const RunEnded&) {
    return console.transcript() + "<ended>";
  }
  return console.transcript();
}

// The script prints a "made" line in each run, yet the transcript has only the heading and "Done":
// without verbose, a successful tool's output is held back.
TEST(Assembly, NormalRunShowsOneLineAndPassesBothArgumentVectors) {
  WorkFolder work;
  writeFakeTool(work, "tools/pasmo", recordingAssembler);
  const std::string base = work.path();
  EXPECT_EQ(assembleIn(base), "Assembling code\t\t: Done\n");
  EXPECT_EQ(work.read("pasmo.log"), "[--err][--tapbas][" + base + "asm/cadenzor.asm][" + base +
                                        "cadenzorbas.tap]\n[--err][" + base + "asm/cadenzor.asm][" +
                                        base + "cadenzor.bin][" + base + "cadenzor.sym]\n");
}

// The script prints the name in its fourth argument. With -v added, the second run's fourth
// argument is cadenzor.bin, as cadenzor.sym has moved to fifth place.
TEST(Assembly, VerboseEchoesBothRunsWithMinusVInTheSecondOnly) {
  WorkFolder work;
  const std::string tool = writeFakeTool(work, "tools/pasmo", recordingAssembler);
  const std::string base = work.path();
  const std::string source = "\"" + base + "asm/cadenzor.asm\" ";
  // The echoed commands have quotes round the paths, while the log below shows that the arguments
  // themselves arrive without them.
  EXPECT_EQ(assembleIn(base, 1), "Assembling code\t\t: \n" + tool + " --err --tapbas " + source +
                                     "\"" + base + "cadenzorbas.tap\"\nmade cadenzorbas.tap\n\n" +
                                     tool + " --err -v " + source + "\"" + base +
                                     "cadenzor.bin\" \"" + base + "cadenzor.sym\"\nmade cadenzor.bin\nDone\n");
  EXPECT_EQ(work.read("pasmo.log"), "[--err][--tapbas][" + base + "asm/cadenzor.asm][" + base +
                                        "cadenzorbas.tap]\n[--err][-v][" + base +
                                        "asm/cadenzor.asm][" + base + "cadenzor.bin][" + base + "cadenzor.sym]\n");
}

TEST(Assembly, VerboseSilentAssemblerPutsDoneAfterTheSecondEcho) {
  WorkFolder work;
  const std::string tool = writeFakeTool(work, "tools/pasmo", "exit 0\n");
  const std::string base = work.path();
  const std::string source = "\"" + base + "asm/cadenzor.asm\" ";
  // With no output from the tool, the line end after each echo still comes, so "Done" starts on a
  // line of its own.
  EXPECT_EQ(assembleIn(base, 1), "Assembling code\t\t: \n" + tool + " --err --tapbas " + source +
                                     "\"" + base + "cadenzorbas.tap\"\n\n" + tool + " --err -v " +
                                     source + "\"" + base + "cadenzor.bin\" \"" + base +
                                     "cadenzor.sym\"\nDone\n");
}

// Pasmo prints its errors on standard output: they are shown without "/v" too, and the
// first failed run ends the build.
TEST(Assembly, AFailingAssemblerEndsTheRunWithItsOwnLines) {
  WorkFolder work;
  writeFakeTool(work, "tools/pasmo",
                "printf '%s\\n' \"$*\" >> ../pasmo.log\n"
                "echo 'ERROR on line 2 of file cadenzor.asm'\necho \"ERROR: Symbol 'xx' is undefined\"\n"
                "exit 1\n");
  // The script writes none of these three, so if they are gone afterwards the stage itself removed
  // them before the run. Otherwise a failed build could leave old code that looks new.
  work.write("cadenzor.bin", "old code");
  work.write("cadenzorbas.tap", "old tape");
  work.write("cadenzor.sym", "OLD\tEQU 0001H\n");
  EXPECT_EQ(assembleIn(work.path()),
            "Assembling code\t\t: \nERROR on line 2 of file cadenzor.asm\n"
            "ERROR: Symbol 'xx' is undefined\n{12}ERROR!! pasmo failed with exit code 1\n"
            "{7}<pause 2000><ended>");
  EXPECT_FALSE(work.exists("cadenzor.bin"));
  EXPECT_FALSE(work.exists("cadenzor.sym"));
  EXPECT_FALSE(work.exists("cadenzorbas.tap"));
  // The script logs one line for each run, so a single line proves that the second run was not
  // started.
  EXPECT_EQ(countLines(work.read("pasmo.log")), 1);
}

TEST(Assembly, AMissingAssemblerIsNamedWithWhereItWasLookedFor) {
  WorkFolder work;
  // The tool is looked for before old results are deleted and before the heading is printed: this
  // file survives, and the transcript starts with the error.
  work.write("cadenzor.bin", "old code");
  // A folder named like the tool is never run.
  work.makeFolder("tools/pasmo/inside");
  // An empty folder as the whole PATH keeps a pasmo installed on the machine from being found.
  work.makeFolder("empty");
  // Copied into a string because the setenv below may change or free the text that getenv points
  // to.
  const std::string previousPath = std::getenv("PATH");
  ::setenv("PATH", work.file("empty").c_str(), 1);
  // The transcript is kept and checked later, so that PATH is restored before any check can fail.
  const std::string transcript = assembleIn(work.path());
  ::setenv("PATH", previousPath.c_str(), 1);
  EXPECT_EQ(transcript, "{12}ERROR!! Could not find pasmo: looked in " + work.path() +
                            "tools/pasmo, " CADENZOR_BUILD_DIR "/pasmo and the PATH (" +
                            work.file("empty") + ")\n{7}<pause 2000><ended>");
  EXPECT_TRUE(work.exists("cadenzor.bin"));
}

TEST(Assembly, AWorkingFolderWithAwkwardCharactersReachesTheToolAsOneArgumentEach) {
  WorkFolder work;
  // A shell would split this name at the spaces, act on "&" and ";", expand $PATH and strip the
  // quotes. The bracketed log shows each path arriving whole, so no shell reads the arguments on
  // the way.
  const std::string folder = "A & B $PATH; \"q\" it's \xc3\xa9t\xc3\xa9/";
  const std::string base = work.file(folder);
  // The stage is started from this folder, so the nested base needs an asm folder of its own.
  work.makeFolder(folder + "asm");
  writeFakeTool(work, folder + "tools/pasmo", recordingAssembler);
  EXPECT_EQ(assembleIn(base), "Assembling code\t\t: Done\n");
  EXPECT_EQ(work.read(folder + "pasmo.log"), "[--err][--tapbas][" + base + "asm/cadenzor.asm][" +
                                                 base + "cadenzorbas.tap]\n[--err][" + base +
                                                 "asm/cadenzor.asm][" + base + "cadenzor.bin][" + base + "cadenzor.sym]\n");
}

// The least a player must be to assemble: every generated file included, MUSICSTART,
// zx7bin and msetup defined.
const char* playerSource =
    "MUSICSTART\tequ 51310\r\n"
    "KEEP1START\tequ 25500\r\n"
    "KEEP1END\tequ residentend-1\r\n"
    "\torg 25500\r\n"
    "\tinclude \"variable.asm\"\r\n"
    "\tinclude \"musicsizes.asm\"\r\n"
    "start:\r\n"
    "\tdi\r\n"
    "\tinclude \"musicdepacks.asm\"\r\n"
    "\tei\r\n"
    "\tret\r\n"
    "play:\r\n"
    "\tinclude \"irinclude.asm\"\r\n"
    "\tret\r\n"
    "msetup:\r\n"
    "\tret\r\n"
    "zx7bin:\r\n"
    "\tret\r\n"
    "\tinclude \"musicplayback.asm\"\r\n"
    "\tinclude \"music.asm\"\r\n"
    "residentend:\r\n";

// Unsets the desktop's variables while it lives, so that the run's last stage opens nothing.
class NoDesktop {
 public:
  NoDesktop() {
    for (std::size_t i = 0; i < std::size(names_); ++i) {
      // The text is copied before unsetenv, after which the pointer may no longer be valid. A
      // variable that was not set leaves its entry empty.
      const char* value = std::getenv(names_[i]);
      if (value != nullptr) saved_[i] = value;
      ::unsetenv(names_[i]);
    }
  }
  // Sets back only what was set before, so an unset variable stays unset rather than becoming
  // empty. This also happens when a failed ASSERT leaves the test early.
  ~NoDesktop() {
    for (std::size_t i = 0; i < std::size(names_); ++i) {
      if (saved_[i]) ::setenv(names_[i], saved_[i]->c_str(), 1);
    }
  }
  // A copy would restore the variables a second time, perhaps after something else had changed
  // them.
  NoDesktop(const NoDesktop&) = delete;
  NoDesktop& operator=(const NoDesktop&) = delete;

 private:
  static constexpr const char* names_[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  // Entry i belongs to names_[i]; an empty entry means that the variable was not set.
  std::optional<std::string> saved_[std::size(names_)];
};

// Every stage of a run, in the driver's order, with /nc so that the code and its tape stay.
TEST(AssemblyWithRealTools, OurZx7AndPasmoBuildThePlayer) {
  WorkFolder work;
  work.write("asm/cadenzor.asm", playerSource);
  work.write("bin/music01.pt3", "abcabcabcabcabcabcabcabcabcabc");
  work.write("bin/music02.pt3", "xyz");
  // Old code that the build has to replace; the checks on the first bytes below would fail on it.
  work.write("cadenzor.bin", "stale");
  work.write("screen.scr", std::string(6912, '\0'));
  work.write("game.tap", programBlocks("game", 4) + codeBlocks("game", {0xC9}));
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.parameters = {"/nc"};
  {
    CurrentDirectory inside(work.path());
    NoDesktop noDesktop;
    ASSERT_EQ(runBuild(state), 0) << console.transcript();
  }
  const std::string packed1 = work.read("bin/music01.pt3.zx7");
  const std::string packed2 = work.read("bin/music02.pt3.zx7");
  // ZX7 takes 8 bits for the first byte, 9 for each further literal and 18 for the end mark. "xyz"
  // needs 8 + 9 + 9 + 18 = 44 bits, so 6 bytes. The repeated "abc" adds one match of 27 bytes at
  // 18 bits, which makes 62 bits, so 8 bytes.
  EXPECT_EQ(packed1.size(), 8u);
  EXPECT_EQ(packed2.size(), 6u);
  EXPECT_TRUE(console.transcript().find("Compressing \t\t: music01.pt3\tCompressed Size     \t: "
                                        "8 bytes (~ 0kb)\n"
                                        "Compressing \t\t: music02.pt3\tCompressed Size     \t: "
                                        "6 bytes (~ 0kb)\n"
                                        "Total compressed size   : 14 bytes\n"
                                        "Assembling code\t\t: Done\n") != std::string::npos)
      << console.transcript();

  // The code starts with the player's first instruction and ends with the two songs; the
  // first unpacking call loads HL with the address of the first song.
  const std::string code = work.read("cadenzor.bin");
  // Makes sure that the code holds both songs and at least the four bytes read below, so neither
  // substr nor the indexing goes out of range.
  ASSERT_GT(code.size(), packed1.size() + packed2.size() + 4);
  EXPECT_EQ(code.substr(code.size() - packed1.size() - packed2.size()), packed1 + packed2);
  // char may be signed, and 0xF3 would then compare as a negative number.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(code[i]); };
  EXPECT_EQ(byte(0), 0xF3);  // di
  EXPECT_EQ(byte(1), 0x21);  // ld hl,musicbin1
  // The address is stored low byte first. The code starts at 25500 and the songs are its last 14
  // bytes, so a code of 100 bytes would have the first song at 25500 + 100 - 14 = 25586.
  EXPECT_EQ(byte(2) + 256 * byte(3), 25500 + code.size() - packed1.size() - packed2.size());

  const std::string tape = work.read("cadenzorbas.tap");
  // The tape carries the code together with headers and a BASIC loader, so it must be the longer
  // of the two.
  ASSERT_GT(tape.size(), code.size());
  EXPECT_EQ(tape.substr(0, 3), std::string("\x13\x00\x00", 3));  // a 19-byte PROGRAM header
}

TEST(AssemblyWithRealTools, PasmosOwnErrorLinesReachTheUserWithoutVerbose) {
  WorkFolder work;
  // The undefined symbol is on the second line, which is the line number pasmo must report. The
  // first run already fails on it, so the error appears once.
  work.write("asm/cadenzor.asm", "\torg 25500\n\tld a,(nowhere)\n");
  const std::string transcript = assembleIn(work.path());
  EXPECT_EQ(transcript,
            "Assembling code\t\t: \nERROR on line 2 of file " + work.path() +
                "asm/cadenzor.asm\nERROR: Symbol 'nowhere' is undefined\n"
                "{12}ERROR!! pasmo failed with exit code 1\n{7}<pause 2000><ended>");
}

}  // namespace
