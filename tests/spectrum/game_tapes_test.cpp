// Game tapes of more than one block through the example working folder and the finished
// tape on a 48K Spectrum running the real ROM: every block the game's own loader loaded is
// loaded, its own screen can be the loading screen, and the game runs at its own start with
// the music playing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "example_session.h"
#include "support/read_file.h"
#include "support/run_command.h"
#include "support/tap_bytes.h"
#include "support/write_file.h"
#include "tape/tap_walk.h"
#include "test_songs.h"

namespace spectrum {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t gameStart = 32768;
constexpr uint16_t levelStart = 40000;
constexpr uint16_t screenStart = 16384;
constexpr int framesToReachTheGame = 2000;

// The game: it waits for interrupts with the music playing, and copies the first byte of
// its level block into the border, so it shows that block was there when it started.
const char* const gameSource =
    "\torg 32768\n"
    "start:\tld a,(40000)\n"
    "\tout (254),a\n"
    "loop:\tei\n"
    "\thalt\n"
    "\tjr loop\n";

struct GameTapeRun {
  PipelineRun example;
  CommandResult cadenzor;
  fs::path finishedTape;
  Bytes level;
  Bytes screen;
  std::string problem;
};

constexpr uint16_t tinyBlocksStart = 41000;

// The example working folder with `loaderListing` (tokenised by zmakebas) and the game's
// blocks as its game tape (after the level, `tinyBlocks` blocks of one byte each from
// 41000), and without screen.scr when `ownScreenOnly`.
GameTapeRun runWithGameTape(const std::string& name, const std::string& loaderListing,
                            bool withScreen, bool ownScreenOnly, uint16_t levelAt = levelStart,
                            int tinyBlocks = 0, bool levelHoldsImTwo = false,
                            int levelLength = 300) {
  GameTapeRun run;
  run.example = runExamplePipeline(name, generatedSongs(2), false);
  if (!run.example.problem.empty()) {
    run.problem = run.example.problem;
    return run;
  }
  const fs::path folder = run.example.folder;
  writeFileText(folder / "mygame.asm", gameSource);
  writeFileText(folder / "loader.bas", loaderListing);
  const CommandResult code =
      runProgram({PASMO_PROGRAM, "--err", "mygame.asm", "mygame.bin"}, folder);
  const CommandResult loader = runProgram(
      {"zmakebas", "-a", "10", "-n", "mygame", "-o", "loader.tap", "loader.bas"}, folder);
  if (code.exitCode != 0 || loader.exitCode != 0) {
    run.problem = "could not build the game tape:\n" + code.output + loader.output;
    return run;
  }
  // Runs of a few values and counting stretches, as a game's data holds them.
  for (int i = 0; i < levelLength; ++i)
    run.level.push_back(static_cast<uint8_t>(i < 300 || (i / 64) % 3 == 0 ? i * 7 + 3 : (i / 9) % 5));
  run.level[0] = 5;  // the border colour the game shows
  if (levelAt < levelStart && levelStart - levelAt < levelLength) run.level[levelStart - levelAt] = 5;
  if (levelHoldsImTwo) {
    run.level[1] = 0xED;
    run.level[2] = 0x5E;
  }
  for (int i = 0; i < 6912; ++i) run.screen.push_back(static_cast<uint8_t>(i % 251));
  Bytes tape = readFileBytes(folder / "loader.tap");
  if (withScreen) tape = tape + codeBlocks("title", run.screen, screenStart);
  tape = tape + codeBlocks("game", readFileBytes(folder / "mygame.bin"), gameStart) +
         codeBlocks("level", run.level, levelAt);
  for (int i = 0; i < tinyBlocks; ++i) {
    tape = tape + codeBlocks("tiny", Bytes{static_cast<uint8_t>(i * 3 + 1)}, tinyBlocksStart + i);
  }
  writeFileBytes(folder / "game.tap", tape);
  if (ownScreenOnly) fs::remove(folder / "screen.scr");
  fs::remove(run.example.finishedTape);

  run.cadenzor = runProgram({CADENZOR_PROGRAM}, folder);
  run.finishedTape = folder / "out_mygame.tap";
  return run;
}

// A 48K with the finished tape, told LOAD "", run until the game's start, where it keeps
// what the screen held.
Example withFinishedTape(const GameTapeRun& run) {
  Example made{{}, run.example};
  made.run.finishedTape = run.finishedTape;
  return made;
}

struct Loaded {
  explicit Loaded(const GameTapeRun& run)
      : example(withFinishedTape(run)), session(example, Model::zx48, EntryPath::typedLoad) {
    auto watch = session.spectrum.onInstruction;
    session.spectrum.onInstruction = [this, watch](uint16_t pc) {
      watch(pc);
      if (pc == gameStart && screenAtStart.empty()) {
        for (int i = 0; i < 6912; ++i)
          screenAtStart.push_back(session.spectrum.memory()[screenStart + i]);
      }
    };
    reached = session.runToTheGame(framesToReachTheGame);
  }

  // Every block the finished tape holds loaded, and `bytes` lie at `at` as the game's tape
  // held them.
  void expectEveryBlockLoadedAnd(const Bytes& bytes, uint16_t at) {
    for (const TapeLoad& load : session.spectrum.tapeLoads())
      EXPECT_TRUE(load.loaded) << "block " << load.block;
    for (size_t i = 0; i < bytes.size(); ++i)
      ASSERT_EQ(session.spectrum.memory()[at + i], bytes[i]) << "level byte " << i;
  }

  void expectMusicWhileTheGameRuns() {
    const uint64_t first = session.spectrum.frame() + 1;
    session.spectrum.runFrames(50);
    EXPECT_TRUE(session.everyFrameWritesTheAy(first, session.spectrum.frame()));
  }

  Example example;
  ExampleSession session;
  Bytes screenAtStart;
  bool reached = false;
};

TEST(GameTapesOnTheSpectrum, TwoCodeBlocksLoadAndTheGameStartsWhereItsLoaderDid) {
  const GameTapeRun run = runWithGameTape(
      "two-blocks",
      "10 CLEAR 32767\n20 LOAD \"\" CODE\n30 LOAD \"\" CODE\n40 RANDOMIZE USR 32768\n", false,
      false);
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  ASSERT_EQ(run.cadenzor.exitCode, 0) << run.cadenzor.output;
  EXPECT_NE(run.cadenzor.output.find("Game block 1\t\t: CODE \"game\" 32768, "), std::string::npos)
      << run.cadenzor.output;
  EXPECT_NE(run.cadenzor.output.find("Game block 2\t\t: CODE \"level\" 40000, 300 bytes\n"
                                     "Game starts at\t\t: 32768\n"),
            std::string::npos)
      << run.cadenzor.output;

  Loaded loaded(run);
  ASSERT_TRUE(loaded.reached) << "the game never started";
  EXPECT_EQ(loaded.session.spectrum.tape().size(), 6u)
      << "the loader's header and data, then without headers screen, music, two game blocks";
  EXPECT_EQ(loaded.session.loadsBeforeGame, 6);
  loaded.expectEveryBlockLoadedAnd(run.level, levelStart);
  if (testing::Test::HasFatalFailure()) return;
  loaded.expectMusicWhileTheGameRuns();
  EXPECT_EQ(loaded.session.spectrum.border(), 5) << "the game ran and read its level block";
}

TEST(GameTapesOnTheSpectrum, TheGamesOwnScreenIsTheLoadingScreen) {
  const GameTapeRun run =
      runWithGameTape("own-screen",
                      "10 CLEAR VAL \"32767\": LOAD \"\" SCREEN$: LOAD \"\" CODE: LOAD \"\" CODE: "
                      "RANDOMIZE USR VAL \"32768\"\n",
                      true, true);
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  ASSERT_EQ(run.cadenzor.exitCode, 0) << run.cadenzor.output;
  EXPECT_NE(run.cadenzor.output.find("Loading screen\t\t: the game's own, game block 1\n"),
            std::string::npos)
      << run.cadenzor.output;

  Loaded loaded(run);
  ASSERT_TRUE(loaded.reached) << "the game never started";
  const std::vector<TapBlock>& tape = loaded.session.spectrum.tape();
  ASSERT_EQ(tape.size(), 6u) << "loader, the game's screen, music, two game blocks";
  EXPECT_LT(tape[2].payload().size(), run.screen.size())
      << "the game's screen comes packed before the music code";
  EXPECT_EQ(loaded.session.loadsBeforeGame, 6);
  EXPECT_EQ(loaded.screenAtStart, run.screen);
  loaded.expectMusicWhileTheGameRuns();
  EXPECT_EQ(loaded.session.spectrum.border(), 5);
}

// A game of 12 KB: the level goes packed, without its header, and unpacks to exactly its own
// bytes before the game starts with the music playing; the finished tape, screen.scr, music
// and all, loads faster than the game's own tape.
TEST(GameTapesOnTheSpectrum, ALongBlockGoesPackedAndArrivesExactly) {
  constexpr uint16_t longLevelAt = 34000;
  constexpr int longLevel = 12000;
  const GameTapeRun run = runWithGameTape(
      "packed-level",
      "10 CLEAR 32767\n20 LOAD \"\" CODE\n30 LOAD \"\" CODE\n40 RANDOMIZE USR 32768\n", false,
      false, longLevelAt, 0, false, longLevel);
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  ASSERT_EQ(run.cadenzor.exitCode, 0) << run.cadenzor.output;
  EXPECT_EQ(run.cadenzor.output.find("Notice: the finished tape loads slower"), std::string::npos)
      << run.cadenzor.output;
  const Bytes finished = readFileBytes(run.finishedTape);
  const Bytes own = readFileBytes(run.example.folder / "game.tap");
  EXPECT_LT(tap::loadingTStates(finished), tap::loadingTStates(own));

  Loaded loaded(run);
  ASSERT_TRUE(loaded.reached) << "the game never started";
  const std::vector<TapBlock>& tape = loaded.session.spectrum.tape();
  ASSERT_EQ(tape.size(), 6u);
  EXPECT_LT(tape[5].payload().size(), static_cast<size_t>(longLevel) / 2) << "the level, packed";
  loaded.expectEveryBlockLoadedAnd(run.level, longLevelAt);
  if (testing::Test::HasFatalFailure()) return;
  loaded.expectMusicWhileTheGameRuns();
  EXPECT_EQ(loaded.session.spectrum.border(), 5) << "the game ran and read its level block";
}

// A BASIC listing that loads `blocks` blocks and starts the game.
std::string loadingListing(int blocks) {
  std::string listing = "10 CLEAR 32767\n";
  for (int i = 0; i < blocks; ++i) {
    // Ten to a line, as zmakebas takes lines of a few hundred characters.
    listing += i % 10 == 0 ? (i > 0 ? "\n" : "") + std::to_string(20 + i / 10) + " LOAD \"\" CODE"
                           : ": LOAD \"\" CODE";
  }
  return listing + "\n9000 RANDOMIZE USR 32768\n";
}

// Every block takes a LOAD "" CODE line of our loader. A tape of 160 blocks is refused with
// the number the loader can take; a tape of that many loads on the real ROM (the loader,
// its workspace and the machine stack stay clear of each other) and the game starts.
TEST(GameTapesOnTheSpectrum, AsManyBlocksAsTheLoaderTakesLoad) {
  const GameTapeRun refused =
      runWithGameTape("160-blocks", loadingListing(160), false, false, levelStart, 158);
  ASSERT_TRUE(refused.problem.empty()) << refused.problem;
  EXPECT_EQ(refused.cadenzor.exitCode, 1);
  const std::string prefix =
      "ERROR!! The game tape holds 160 blocks for the loader to load, and the loader has room "
      "for ";
  const std::size_t at = refused.cadenzor.output.find(prefix);
  ASSERT_NE(at, std::string::npos) << refused.cadenzor.output;
  EXPECT_FALSE(fs::exists(refused.finishedTape));
  const int room = std::stoi(refused.cadenzor.output.substr(at + prefix.size()));
  ASSERT_GT(room, 2);

  const GameTapeRun run =
      runWithGameTape("most-blocks", loadingListing(room), false, false, levelStart, room - 2);
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  ASSERT_EQ(run.cadenzor.exitCode, 0) << run.cadenzor.output;
  Loaded loaded(run);
  ASSERT_TRUE(loaded.reached) << "the game never started";
  EXPECT_EQ(loaded.session.spectrum.tape().size(), 6u + 2u * static_cast<std::size_t>(room));
  for (const TapeLoad& load : loaded.session.spectrum.tapeLoads())
    EXPECT_TRUE(load.loaded) << "block " << load.block;
  for (int i = 0; i < room - 2; ++i) {
    ASSERT_EQ(loaded.session.spectrum.memory()[tinyBlocksStart + i], static_cast<uint8_t>(i * 3 + 1))
        << "tiny block " << i;
  }
  loaded.expectMusicWhileTheGameRuns();
  EXPECT_EQ(loaded.session.spectrum.border(), 5) << "the game ran and read its level block";
}

// IM 2 in a game block: refused with the block and the address, and no finished tape; once
// the player says the game's handler calls MUSICFRAME itself, the tape is made.
TEST(GameTapesThroughTheExample, AGameThatSetsUpItsOwnInterruptsIsRefusedUnlessItCallsTheMusic) {
  const GameTapeRun run =
      runWithGameTape("own-interrupts",
                      "10 CLEAR 32767\n20 LOAD \"\" CODE\n30 LOAD \"\" CODE\n"
                      "40 RANDOMIZE USR 32768\n",
                      false, false, levelStart, 0, true);
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  EXPECT_EQ(run.cadenzor.exitCode, 1);
  EXPECT_NE(run.cadenzor.output.find("ERROR!! Game tape block 5 (CODE \"level\" 40000-40299) "
                                     "sets up interrupt mode 2 (ED 5Eh at 40001)"),
            std::string::npos)
      << run.cadenzor.output;
  EXPECT_FALSE(fs::exists(run.finishedTape));

  const fs::path settings = run.example.folder / "asm" / "gamesettings.asm";
  const Bytes bytes = readFileBytes(settings);
  std::string text(bytes.begin(), bytes.end());
  const std::string off = "GAMECALLSMUSIC  equ     0";
  ASSERT_NE(text.find(off), std::string::npos);
  text.replace(text.find(off), off.size(), "GAMECALLSMUSIC  equ     1");
  writeFileText(settings, text);
  const CommandResult again = runProgram({CADENZOR_PROGRAM}, run.example.folder);
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(fs::exists(run.finishedTape));
}

// A level block over memory the finished tape needs: refused with the range it would
// overwrite, and no finished tape is written.
struct RefusedCase {
  const char* over;  // the test's name
  const char* name;  // the working folder's
  const char* loaderListing;
  uint16_t levelAt;
  const char* message;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.over; }

class GameTapesThroughTheExample : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GameTapesThroughTheExample, ABlockOverWhatTheTapeNeedsIsRefusedAndNoTapeIsWritten) {
  const RefusedCase& c = GetParam();
  const GameTapeRun run = runWithGameTape(c.name, c.loaderListing, false, false, c.levelAt);
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  EXPECT_EQ(run.cadenzor.exitCode, 1);
  EXPECT_NE(run.cadenzor.output.find(c.message), std::string::npos) << run.cadenzor.output;
  EXPECT_FALSE(fs::exists(run.finishedTape));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, GameTapesThroughTheExample,
    ::testing::Values(
        // Our loader of 160 bytes (a 28-character title, screen.scr, two game blocks) and its
        // workspace end at 24170; a full run must measure it as buildLoader will make it.
        RefusedCase{
            "TheBasicLoader", "over-the-loader",
            "10 CLEAR 24099\n20 LOAD \"\" CODE\n30 LOAD \"\" CODE\n40 RANDOMIZE USR 32768\n", 24100,
            "ERROR!! Game tape block 5 (CODE \"level\" 24100-24399) "
            "would overwrite the BASIC loader (23755-24170)\n"},
        // The example declares its vector table at 48640-48896 with KEEP2START/KEEP2END;
        // pasmo's symbol table tells cadenzor so.
        RefusedCase{
            "TheVectorTable", "over-the-table",
            "10 CLEAR 32767\n20 LOAD \"\" CODE\n30 LOAD \"\" CODE\n40 RANDOMIZE USR 32768\n", 48600,
            "ERROR!! Game tape block 5 (CODE \"level\" 48600-48899) "
            "would overwrite the music code's KEEP2 range (48640-48896)\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.over); });

}  // namespace
}  // namespace spectrum
