// The example built with --music-while-loading, on real pulses a little fast or slow with
// every pulse off by up to 5%: the music code loads the screen and the game itself and the
// song plays from the end of the music code's block to the game's start, but for what is
// left of each pilot tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "example_session.h"
#include "fuse_run.h"
#include "game/music_place.h"
#include "support/work_folder.h"
#include "support/read_file.h"

namespace spectrum {
namespace {

constexpr uint64_t second = 3'500'000;
constexpr int framesToTheGame = 150 * 50;
constexpr uint16_t display = 16384;
// The finished tape: the loader's header and data, the music code's header and data, then
// the blocks the music code loads.
constexpr size_t firstLoadedBlock = 4;

struct Case {
  Model model;
  EntryPath path;
  double speed;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << facts(c.model).name << " " << entryPathName(c.path) << " at " << c.speed << "x";
}

class MusicWhileLoading : public ::testing::TestWithParam<Case> {};

TEST_P(MusicWhileLoading, TheSongPlaysFromTheMusicCodeToTheGame) {
  const Case& c = GetParam();
  const Example& e = example("3-songs-music-loading");
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  ExampleSession session(e, c.model, c.path, TapeMode::pulses, 0, PlayOptions{c.speed, 0.05, 7});
  Spectrum& spectrum = session.spectrum;
  std::vector<uint64_t> calls;
  const auto watch = spectrum.onInstruction;
  spectrum.onInstruction = [&](uint16_t pc) {
    watch(pc);
    if (pc == layout::playerFrame && session.loadsBeforeGame < 0)
      calls.push_back(spectrum.cpu().tstates());
  };
  ASSERT_TRUE(session.runToTheGame(framesToTheGame))
      << "the game never started: PC " << spectrum.cpu().reg(z80test::Reg::PC) << ", report "
      << int(spectrum.memory()[sysvar::errNr]) << ", " << calls.size() << " frames, "
      << spectrum.tapeLoads().size() << " loads by the ROM, at " << spectrum.cpu().tstates();

  // The ROM loaded the loader and the music code, nothing else.
  ASSERT_EQ(session.loadsBeforeGame, 4);
  const PulseTape& pulses = *spectrum.pulseTape();
  ASSERT_GT(pulses.blockCount(), firstLoadedBlock);

  // Every byte of the screen and of the game arrived.
  const std::vector<uint8_t> screen = readFileBytes(e.run.folder / "screen.scr");
  for (size_t i = 0; i < screen.size(); ++i)
    ASSERT_EQ(spectrum.memory()[static_cast<uint16_t>(display + i)], screen[i]) << "screen " << i;
  const std::vector<TapBlock> game = parseTap(readFileBytes(e.run.folder / "game.tap"));
  const std::span<const uint8_t> code = game.back().payload();
  for (size_t i = 0; i < code.size(); ++i)
    ASSERT_EQ(spectrum.memory()[static_cast<uint16_t>(session.gameEntry + i)], code[i]) << i;

  // The music starts once the music code has unpacked the player and the songs.
  const uint64_t start = spectrum.tapeStart();
  const uint64_t musicCodeEnd = spectrum.tapeLoads().back().ended;
  std::vector<uint64_t> times;
  for (uint64_t t : calls)
    if (t > musicCodeEnd) times.push_back(t);
  ASSERT_FALSE(times.empty());
  EXPECT_LT(times.front() - musicCodeEnd, second / 5);
  std::cout << "the first frame " << (times.front() - musicCodeEnd) << " T after the music code's block\n";
  // From there to the game, on a clock that stands still while a pilot tone plays: at least
  // 45 frames in every second, and no pilot silent for a second.
  auto pilotTimeBefore = [&](uint64_t t) {
    uint64_t total = 0;
    for (size_t b = firstLoadedBlock; b < pulses.blockCount(); ++b) {
      const uint64_t pilotStart = start + pulses.blockStart(b), pilotEnd = start + pulses.dataStart(b);
      if (t > pilotStart) total += std::min(t, pilotEnd) - pilotStart;
    }
    return total;
  };
  std::vector<uint64_t> musicClock;
  for (uint64_t t : times) musicClock.push_back(t - pilotTimeBefore(t));
  const uint64_t gameClock = session.gameStartedAt - pilotTimeBefore(session.gameStartedAt);
  size_t fewest = SIZE_MAX;
  for (size_t i = 0; i < musicClock.size() && musicClock[i] + second <= gameClock; ++i) {
    const size_t inWindow =
        std::lower_bound(musicClock.begin(), musicClock.end(), musicClock[i] + second) -
        (musicClock.begin() + static_cast<std::ptrdiff_t>(i));
    fewest = std::min(fewest, inWindow);
  }
  EXPECT_GE(fewest, 45u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i] - times[i - 1], second) << i;
  std::cout << "at least " << fewest << " frames in every second of music\n";
  times.push_back(session.gameStartedAt);

  // Within each block's data a frame every 69,888 T of tape on average.
  for (size_t b = firstLoadedBlock; b < pulses.blockCount(); ++b) {
    std::vector<uint64_t> inData;
    for (uint64_t t : calls)
      if (t > start + pulses.dataStart(b) && t < start + pulses.blockEnd(b)) inData.push_back(t);
    ASSERT_GT(inData.size(), 10u) << "block " << b;
    const double average =
        static_cast<double>(inData.back() - inData.front()) / static_cast<double>(inData.size() - 1);
    EXPECT_NEAR(average, 69888 / c.speed, 69888 / c.speed * 0.01) << "block " << b;
    std::cout << facts(c.model).name << " " << c.speed << "x, block " << b << ": "
              << inData.size() << " frames, one every " << average << " T\n";
  }

  // The game runs with the music going on from its interrupt.
  spectrum.runFrames(20);
  EXPECT_TRUE(session.everyFrameWritesTheAy(spectrum.frame() - 10, spectrum.frame()));
}

// A flipped byte in the game's block: the ROM's tape error in BASIC, the music silent, the
// game never entered.
class MusicWhileLoadingFailure : public ::testing::TestWithParam<Case> {};

TEST_P(MusicWhileLoadingFailure, AFlippedByteStopsTheLoadWithTheTapeError) {
  const Case& c = GetParam();
  const Example& e = example("3-songs-music-loading");
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  std::vector<TapBlock> tape = parseTap(readFileBytes(e.run.finishedTape));
  ASSERT_GT(tape.size(), firstLoadedBlock + 1);
  tape.back().bytes[tape.back().bytes.size() / 2] ^= 0x01;
  Spectrum spectrum(c.model);
  startLoading(spectrum, c.path, tape, TapeMode::pulses, 0, PlayOptions{c.speed, 0.05, 9});
  const uint16_t gameEntry = readEquate(e.run.folder / "game" / "gamelayout.asm", "GAMEORG");
  bool entered = false;
  spectrum.onInstruction = [&](uint16_t pc) { entered = entered || pc == gameEntry; };
  spectrum.memory()[sysvar::errNr] = 0xFF;
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.memory()[sysvar::errNr] != 0xFF; }, 150 * 50));
  EXPECT_EQ(spectrum.memory()[sysvar::errNr], 0x1A) << "R Tape loading error";
  EXPECT_FALSE(entered);
  spectrum.runFrames(5);
  EXPECT_TRUE(aySilent(spectrum.ayRegisters()));
}

INSTANTIATE_TEST_SUITE_P(Tapes, MusicWhileLoadingFailure,
                         ::testing::Values(Case{Model::zx48, EntryPath::typedLoad, 1.0},
                                           Case{Model::zx128, EntryPath::tapeLoader, 1.0},
                                           Case{Model::plus2a, EntryPath::tapeLoader, 1.0}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return facts(info.param.model).name;
                         });

// Fuse, which models contended memory and starts and stops its tape as it sees a loader
// poll the EAR bit: our machine runs the tape up to the music code's loader, Fuse goes on
// from there with the blocks that loader loads, and must reach the game.
TEST(MusicWhileLoadingInFuse, TheScreenAndTheGameLoadToTheGamesStart) {
  const Example& e = example("3-songs-music-loading");
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  const std::vector<TapBlock> tape = parseTap(readFileBytes(e.run.finishedTape));
  ASSERT_GT(tape.size(), firstLoadedBlock);
  // The tape loader runs where the vector table will be: the fixed one, as no image moves it.
  const uint16_t loader = musicPlace::fixedTable;
  const uint16_t gameEntry = readEquate(e.run.folder / "game" / "gamelayout.asm", "GAMEORG");
  Spectrum spectrum(Model::zx48);
  startLoading(spectrum, EntryPath::typedLoad, tape, TapeMode::trap);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.cpu().reg(z80test::Reg::PC) == loader; },
                                60 * 50));

  WorkFolder work(false);
  work.write("start.sna", snapshot48(spectrum));
  std::vector<uint8_t> rest;
  for (size_t i = firstLoadedBlock; i < tape.size(); ++i) {
    rest.push_back(static_cast<uint8_t>(tape[i].bytes.size() & 0xFF));
    rest.push_back(static_cast<uint8_t>(tape[i].bytes.size() >> 8));
    rest.insert(rest.end(), tape[i].bytes.begin(), tape[i].bytes.end());
  }
  work.write("rest.tap", rest);
  // The game's first bytes as the tape has them, printed by Fuse at the game's start.
  const std::string commands = "break " + fuseHex(gameEntry) + "\ncommands 1\nprint [" +
                               fuseHex(gameEntry) + "]\nprint [" + fuseHex(gameEntry + 1) +
                               "]\nexit 0\nend\nbreak 0x0008\ncommands 2\nexit 2\nend";
  const CommandResult fuse = runFuse48(work.path(), "start.sna", "rest.tap", commands);
  ASSERT_EQ(fuse.exitCode, 0) << "2: a load failed; 137: the load never ended\n" << fuse.output;
  std::vector<unsigned> printed;
  for (size_t at = fuse.output.find("0x"); at != std::string::npos; at = fuse.output.find("0x", at + 2))
    printed.push_back(static_cast<unsigned>(std::stoul(fuse.output.substr(at), nullptr, 16)));
  ASSERT_EQ(printed.size(), 2u) << fuse.output;
  ExampleSession session(e, Model::zx48, EntryPath::typedLoad, TapeMode::pulses);
  ASSERT_TRUE(session.runToTheGame(framesToTheGame));
  EXPECT_EQ(printed[0], session.spectrum.memory()[gameEntry]);
  EXPECT_EQ(printed[1], session.spectrum.memory()[static_cast<uint16_t>(gameEntry + 1)]);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (double speed : {0.95, 1.0, 1.05}) {
    all.push_back({Model::zx48, EntryPath::typedLoad, speed});
    all.push_back({Model::zx128, EntryPath::tapeLoader, speed});
    all.push_back({Model::plus2a, EntryPath::tapeLoader, speed});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Tapes, MusicWhileLoading, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return facts(info.param.model).name + "_" +
                                  entryPathName(info.param.path) + "_" +
                                  std::to_string(static_cast<int>(info.param.speed * 100 + 0.5));
                         });

}  // namespace
}  // namespace spectrum
