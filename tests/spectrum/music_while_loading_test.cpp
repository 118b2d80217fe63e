// The example built with --music-while-loading, on real pulses a little fast or slow with
// every pulse off by up to 5%: the music code loads the screen and the game itself and the
// song plays from the end of the music code's block to the game's start, but for what is
// left of each pilot tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "example_session.h"
#include "fuse_run.h"
#include "game/loader_run.h"
#include "game/music_place.h"
#include "rom_image.h"
#include "support/work_folder.h"
#include "support/read_file.h"

namespace spectrum {
namespace {

constexpr uint64_t second = 3'500'000;
constexpr int framesToTheGame = 150 * 50;
constexpr uint16_t display = 16384;
// The finished tape: the loader's header and data, with the music code in the loader's line,
// then the blocks the music code loads, with a game image or without.
constexpr size_t firstLoadedBlock = 2;
constexpr size_t firstLoadedImageBlock = 2;

struct Case {
  Model model;
  EntryPath path;
  double speed;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << facts(c.model).name << " " << entryPathName(c.path) << " at " << c.speed << "x";
}

// From the end of the music code's block to the game's start, on a clock that stands still
// while a pilot tone plays: the first frame soon, at least 45 frames in every second, and in
// each block's data a frame every 69,888 T of tape on average; then the game plays on. The
// music code travels in the loader's own block, whose set-up (its CLEAR clears the screen)
// and unpacking run before the music's start-up: about 0.45 s, where a block of its own took
// 0.19 s but came 2.7 s later.
void expectTheSongAllThrough(const Case& c, ExampleSession& session,
                             const std::vector<uint64_t>& calls, size_t firstLoaded) {
  Spectrum& spectrum = session.spectrum;
  const PulseTape& pulses = *spectrum.pulseTape();
  const uint64_t start = spectrum.tapeStart();
  const uint64_t musicCodeEnd = spectrum.tapeLoads().back().ended;
  std::vector<uint64_t> times;
  for (uint64_t t : calls)
    if (t > musicCodeEnd) times.push_back(t);
  ASSERT_FALSE(times.empty());
  EXPECT_LT(times.front() - musicCodeEnd, second * 6 / 10);
  std::cout << "the first frame " << (times.front() - musicCodeEnd) << " T after the music code's block\n";
  // From there to the game, on a clock that stands still while a pilot tone plays: at least
  // 45 frames in every second, and no pilot silent for a second.
  auto pilotTimeBefore = [&](uint64_t t) {
    uint64_t total = 0;
    for (size_t b = firstLoaded; b < pulses.blockCount(); ++b) {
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
  for (size_t b = firstLoaded; b < pulses.blockCount(); ++b) {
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

// Runs to the game's start, recording every player frame before it.
std::vector<uint64_t> runRecordingFrames(ExampleSession& session, size_t firstLoaded,
                                         const std::function<void(uint16_t)>& also = {}) {
  Spectrum& spectrum = session.spectrum;
  std::vector<uint64_t> calls;
  const auto watch = spectrum.onInstruction;
  spectrum.onInstruction = [&, watch](uint16_t pc) {
    if (also) also(pc);
    watch(pc);
    if (pc == layout::playerFrame && session.loadsBeforeGame < 0)
      calls.push_back(spectrum.cpu().tstates());
  };
  const bool started = session.runToTheGame(framesToTheGame);
  EXPECT_TRUE(started) << "the game never started: PC " << spectrum.cpu().reg(z80test::Reg::PC)
                       << ", report " << int(spectrum.memory()[sysvar::errNr]) << ", "
                       << calls.size() << " frames, " << spectrum.tapeLoads().size()
                       << " loads by the ROM, at " << spectrum.cpu().tstates();
  spectrum.onInstruction = watch;
  if (!started) return {};
  // The ROM loaded the loader and the music code, nothing else.
  EXPECT_EQ(session.loadsBeforeGame, static_cast<int>(firstLoaded));
  EXPECT_GT(spectrum.pulseTape()->blockCount(), firstLoaded);
  return calls;
}

// The loading screen as it builds up in the display, looked at every frame of the song: from
// soon after its block's data starts, the display holds a longer and longer run of the screen
// from its first byte, and nothing after that run has changed since the block began.
class ScreenBuildUp {
 public:
  ScreenBuildUp(Spectrum& spectrum, const std::vector<uint8_t>& screen, size_t block)
      : spectrum_(spectrum), screen_(screen), block_(block) {}

  void look(uint16_t pc) {
    if (pc != layout::playerFrame || !spectrum_.pulseTape() || wholeAt_) return;
    const uint64_t now = spectrum_.cpu().tstates();
    const uint64_t dataStart = spectrum_.tapeStart() + spectrum_.pulseTape()->dataStart(block_);
    if (now < dataStart) return;
    if (before_.empty()) {
      for (size_t i = 0; i < screen_.size(); ++i)
        before_.push_back(spectrum_.memory()[static_cast<uint16_t>(display + i)]);
      dataStart_ = dataStart;
    }
    size_t shown = 0;
    while (shown < screen_.size() && byteAt(shown) == screen_[shown]) ++shown;
    if (shown < shown_) outOfOrder_ = true;
    if (shown > shown_) ++growths_;
    for (size_t i = shown; i < screen_.size() && !outOfOrder_; ++i)
      if (byteAt(i) != before_[i] && byteAt(i) != screen_[i]) outOfOrder_ = true;
    shown_ = shown;
    ++looks_;
    if (shown > 0 && !firstAt_) firstAt_ = now;
    if (shown == screen_.size()) wholeAt_ = now;
  }

  void expectInOrderSoonAndWholeBefore(uint64_t gameStart) const {
    EXPECT_FALSE(outOfOrder_) << "the screen came out of the display's order";
    ASSERT_TRUE(firstAt_ && wholeAt_) << shown_ << " bytes shown after " << looks_ << " frames";
    EXPECT_LT(firstAt_ - dataStart_, second / 2);
    EXPECT_LT(wholeAt_, gameStart);
    EXPECT_GT(growths_, 20u) << "built up frame by frame, not all at once";
    std::cout << "the screen from " << double(firstAt_ - dataStart_) / second << " s into its block, whole after "
              << double(wholeAt_ - dataStart_) / second << " s, growing in " << growths_ << " of "
              << looks_ << " frames\n";
  }

 private:
  uint8_t byteAt(size_t i) const { return spectrum_.memory()[static_cast<uint16_t>(display + i)]; }

  Spectrum& spectrum_;
  const std::vector<uint8_t>& screen_;
  size_t block_;
  std::vector<uint8_t> before_;
  uint64_t dataStart_ = 0, firstAt_ = 0, wholeAt_ = 0;
  size_t shown_ = 0, looks_ = 0, growths_ = 0;
  bool outOfOrder_ = false;
};

// At the game's start every song lies unpacked from 51310 (the fixed layout), or where the
// report's "Music player" line puts them in a bank, one after the other as the song routines
// find them, whether they travelled one stream each or together.
void expectTheSongsInPlace(Spectrum& spectrum, const Example& e) {
  const std::vector<uint8_t> output = readFileBytes(e.run.folder / cadenzorOutputFile);
  const std::string report(output.begin(), output.end());
  std::smatch home;
  const bool inBank = std::regex_search(
      report, home, std::regex("Music player\t\t: bank ([0-9]+), player [0-9]+, songs ([0-9]+)"));
  const int start = inBank ? std::stoi(home[2].str()) : e.songAddress(1);
  const auto at = [&](size_t i) {
    const uint16_t address = static_cast<uint16_t>(start + i);
    return inBank ? spectrum.bank(std::stoi(home[1].str()))[address & 0x3FFF]
                  : spectrum.memory()[address];
  };
  std::vector<uint8_t> songs;
  for (const std::vector<uint8_t>& song : e.songs) songs.insert(songs.end(), song.begin(), song.end());
  ASSERT_FALSE(songs.empty());
  for (size_t i = 0; i < songs.size(); ++i)
    ASSERT_EQ(at(i), songs[i]) << "songs " << i;
}

class MusicWhileLoading : public ::testing::TestWithParam<Case> {};

TEST_P(MusicWhileLoading, TheSongPlaysFromTheMusicCodeToTheGame) {
  const Case& c = GetParam();
  const Example& e = example("3-songs-music-loading");
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  ExampleSession session(e, c.model, c.path, TapeMode::pulses, 0, PlayOptions{c.speed, 0.05, 7});
  Spectrum& spectrum = session.spectrum;
  const std::vector<uint8_t> screen = readFileBytes(e.run.folder / "screen.scr");
  ScreenBuildUp buildUp(spectrum, screen, firstLoadedBlock);
  const std::vector<uint64_t> calls =
      runRecordingFrames(session, firstLoadedBlock, [&](uint16_t pc) { buildUp.look(pc); });
  ASSERT_FALSE(calls.empty());
  buildUp.expectInOrderSoonAndWholeBefore(session.gameStartedAt);

  // Every byte of the screen and of the game arrived.
  for (size_t i = 0; i < screen.size(); ++i)
    ASSERT_EQ(spectrum.memory()[static_cast<uint16_t>(display + i)], screen[i]) << "screen " << i;
  const std::vector<TapBlock> game = parseTap(readFileBytes(e.run.folder / "game.tap"));
  const std::span<const uint8_t> code = game.back().payload();
  for (size_t i = 0; i < code.size(); ++i)
    ASSERT_EQ(spectrum.memory()[static_cast<uint16_t>(session.gameEntry + i)], code[i]) << i;
  expectTheSongsInPlace(spectrum, e);
  expectTheSongAllThrough(c, session, calls, firstLoadedBlock);
}

// The game's own tape as its load leaves the machine, run in the built-in Spectrum.
zx::MachineState originalTakeover(const Example& e) {
  game::RomImages roms;
  for (const std::string& name : zx::facts(zx::Model::zx48).roms) roms.push_back(romImage(name));
  const game::LoaderRun run = game::runLoader(
      zx::Model::zx48, roms, game::tapeBlocks(readFileBytes(e.run.folder / "game.tap")));
  if (run.outcome != game::RunOutcome::tookOver) throw std::runtime_error(run.problem);
  return *run.takeover;
}

// A game image through the music code's tape loader: the screen shows while the image's
// blocks load, the game starts with every register and every RAM byte as its own load left
// them (but for what the music keeps), and the song plays all the way.
void expectTheGameAsItsOwnLoadLeftIt(const Case& c, const Example& e) {
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  const std::vector<uint8_t> output = readFileBytes(e.run.folder / cadenzorOutputFile);
  const std::string report(output.begin(), output.end());
  const std::vector<std::pair<int, int>> kept = keptRanges(report);
  ASSERT_FALSE(kept.empty()) << report;
  const zx::MachineState want = originalTakeover(e);
  ExampleSession session(e, c.model, c.path, TapeMode::pulses, 0, PlayOptions{c.speed, 0.05, 5});
  Spectrum& spectrum = session.spectrum;
  const std::vector<TapBlock> tape = parseTap(readFileBytes(e.run.finishedTape));
  ASSERT_GT(tape.size(), firstLoadedImageBlock + 1) << "no block of the image's own";

  // The screen, when the image's first block starts; the machine at the game's first step.
  const std::vector<uint8_t> screen = readFileBytes(e.run.folder / "screen.scr");
  bool screenShown = false, screenChecked = false;
  std::vector<uint8_t> ram;
  std::map<z80test::Reg, uint16_t> registers;
  const auto look = [&](uint16_t pc) {
    const PulseTape* pulses = spectrum.pulseTape();
    if (!screenChecked && pulses &&
        spectrum.cpu().tstates() >= spectrum.tapeStart() + pulses->dataStart(firstLoadedImageBlock + 1)) {
      screenChecked = true;
      screenShown = true;
      for (size_t i = 0; i < screen.size(); ++i)
        screenShown = screenShown && spectrum.memory()[static_cast<uint16_t>(display + i)] == screen[i];
    }
    if (pc == want.registers.pc && ram.empty() && session.loadsBeforeGame < 0) {
      for (int address = 0x4000; address <= 0xFFFF; ++address)
        ram.push_back(spectrum.memory()[static_cast<uint16_t>(address)]);
      using z80test::Reg;
      for (Reg r : {Reg::SP, Reg::AF, Reg::BC, Reg::DE, Reg::HL, Reg::IX, Reg::IY, Reg::AF2,
                    Reg::BC2, Reg::DE2, Reg::HL2, Reg::IFF1, Reg::IM, Reg::I})
        registers[r] = spectrum.cpu().reg(r);
    }
  };
  const std::vector<uint64_t> calls = runRecordingFrames(session, firstLoadedImageBlock, look);
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(screenChecked && screenShown) << "the loading screen while the image loads";
  ASSERT_FALSE(ram.empty());

  const zx::Registers& r = want.registers;
  using z80test::Reg;
  for (auto [reg, value] : {std::pair{Reg::SP, r.sp}, {Reg::AF, r.af}, {Reg::BC, r.bc},
                            {Reg::DE, r.de}, {Reg::HL, r.hl}, {Reg::IX, r.ix}, {Reg::IY, r.iy},
                            {Reg::AF2, r.af2}, {Reg::BC2, r.bc2}, {Reg::DE2, r.de2},
                            {Reg::HL2, r.hl2}})
    EXPECT_EQ(registers[reg], value) << "register " << static_cast<int>(reg);
  EXPECT_EQ(registers[Reg::IFF1] != 0, r.iff1);
  const bool on128 = c.model != Model::zx48;
  // The hook's JP over the first bytes of a handler of the game's own.
  std::smatch hook;
  const bool hooked = std::regex_search(report, hook, std::regex("a JP at ([0-9A-F]+)h over"));
  const int hookAt = hooked ? std::stoi(hook[1].str(), nullptr, 16) : -1;
  const auto keptAt = [&](int address) {
    if (on128 && address == 23388) return true;  // BANKM: the 48 BASIC ROM paged in for good
    if (address >= hookAt && address < hookAt + 3) return true;
    for (auto [first, last] : kept)
      if (address >= first && address <= last) return true;
    return false;
  };
  int differences = 0;
  for (int address = 0x4000; address <= 0xFFFF; ++address) {
    if (keptAt(address)) continue;
    const int bank = address < 0x8000 ? 5 : address < 0xC000 ? 2 : 0;
    if (ram[address - 0x4000] != want.banks[bank][address & 0x3FFF] && ++differences < 10)
      ADD_FAILURE() << "address " << address << ": " << int(ram[address - 0x4000]) << ", not "
                    << int(want.banks[bank][address & 0x3FFF]);
  }
  EXPECT_EQ(differences, 0);
  expectTheSongsInPlace(spectrum, e);
  expectTheSongAllThrough(c, session, calls, firstLoadedImageBlock);
}

class MusicWhileLoadingImage : public ::testing::TestWithParam<Case> {};

TEST_P(MusicWhileLoadingImage, TheGameGoesOnAsItsOwnLoadLeftIt) {
  expectTheGameAsItsOwnLoadLeftIt(GetParam(), example("3-songs-image-music-loading"));
}

// A game that leaves the music a gap of some 280 bytes and a RAM bank (fixtures/stub_game.asm):
// only the music's entries and the hooks stay in its 48K, and the image's loader, the tape
// loader and their vector table run from a page of 8000h-BFFFh whose game bytes wait in the
// music's bank until the last step copies them back.
constexpr const char* stubFolder = "3-songs-stub-music-loading";

class MusicWhileLoadingStub : public ::testing::TestWithParam<Case> {};

TEST_P(MusicWhileLoadingStub, TheGameGoesOnAsItsOwnLoadLeftIt) {
  const Example& e = example(stubFolder);
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  const std::vector<uint8_t> output = readFileBytes(e.run.folder / cadenzorOutputFile);
  const std::string report(output.begin(), output.end());
  EXPECT_NE(report.find("the hooks and a paging stub alone"), std::string::npos) << report;
  EXPECT_TRUE(std::regex_search(report, std::regex("Loader runs\t\t: [0-9]+-[0-9]+ \\(the image's "
                                                   "loader and the tape loader: the game's bytes "
                                                   "there wait in bank 6 at [0-9]+")))
      << report;
  expectTheGameAsItsOwnLoadLeftIt(GetParam(), e);
}

// The stub example's finished tape, of more blocks than the image's first, playing into
// `spectrum` from `path` on real pulses at 1.00x with 5% jitter; `entered` turns true once
// the game's entry runs.
void playStubTape(Spectrum& spectrum, EntryPath path, bool& entered) {
  const Example& e = example(stubFolder);
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  const std::vector<TapBlock> tape = parseTap(readFileBytes(e.run.finishedTape));
  ASSERT_GT(tape.size(), firstLoadedImageBlock + 1);
  startLoading(spectrum, path, tape, TapeMode::pulses, 0, PlayOptions{1.0, 0.05, 9});
  const uint16_t gameEntry = readEquate(e.run.folder / "game" / "gamelayout.asm", "GAMEORG");
  spectrum.onInstruction = [&entered, gameEntry](uint16_t pc) {
    entered = entered || pc == gameEntry;
  };
}

// On a 48K the tape stops as soon as the music code has loaded, before the screen's block,
// with BASIC's tape error: there is no bank to keep the game's bytes in.
TEST(MusicWhileLoadingStubOn48K, TheTapeSaysItNeedsA128K) {
  Spectrum spectrum(Model::zx48);
  bool entered = false;
  ASSERT_NO_FATAL_FAILURE(playStubTape(spectrum, EntryPath::typedLoad, entered));
  spectrum.memory()[sysvar::errNr] = 0xFF;
  ASSERT_TRUE(
      spectrum.runUntil([&] { return spectrum.memory()[sysvar::errNr] != 0xFF; }, 150 * 50));
  EXPECT_EQ(spectrum.memory()[sysvar::errNr], 0x1A) << "R Tape loading error";
  EXPECT_LT(spectrum.cpu().tstates(),
            spectrum.tapeStart() + spectrum.pulseTape()->dataStart(firstLoadedImageBlock));
  EXPECT_FALSE(entered);
  // The words on the screen's first line, in the ROM's characters (its 96 from 3D00h).
  const std::string words = "This tape needs a 128K";
  for (size_t column = 0; column < words.size(); ++column)
    for (int line = 0; line < 8; ++line)
      ASSERT_EQ(spectrum.memory()[uint16_t(display + line * 256 + column)],
                spectrum.memory()[uint16_t(0x3D00 + (words[column] - 32) * 8 + line)])
          << "'" << words[column] << "' at column " << column;
}

// SPACE in the middle of the image's block: BASIC's "D BREAK - CONT repeats", the AY silent,
// the game never entered.
TEST(MusicWhileLoadingStubOn128K, SpaceStopsTheLoadWithBreak) {
  Spectrum spectrum(Model::zx128);
  bool entered = false;
  ASSERT_NO_FATAL_FAILURE(playStubTape(spectrum, EntryPath::tapeLoader, entered));
  const PulseTape& pulses = *spectrum.pulseTape();
  const size_t block = firstLoadedImageBlock + 1;
  const uint64_t press =
      spectrum.tapeStart() + (pulses.dataStart(block) + pulses.blockEnd(block)) / 2;
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.cpu().tstates() >= press; }, 150 * 50));
  spectrum.memory()[sysvar::errNr] = 0xFF;
  spectrum.keyboard().press(keys::space);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.memory()[sysvar::errNr] != 0xFF; }, 50));
  spectrum.keyboard().releaseAll();
  EXPECT_EQ(spectrum.memory()[sysvar::errNr], 0x0C) << "D BREAK - CONT repeats";
  spectrum.runFrames(5);
  EXPECT_TRUE(aySilent(spectrum.ayRegisters()));
  EXPECT_FALSE(entered);
}

// A flipped byte in the last block (the game's, or the image's): the ROM's tape error in
// BASIC, the music silent, the game never entered. All its bits flip: a bit of a slot that a
// frame covers is never heard, as the slot is there only to give the frame its time.
void expectTheTapeError(const Case& c, const Example& e) {
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  std::vector<TapBlock> tape = parseTap(readFileBytes(e.run.finishedTape));
  ASSERT_GT(tape.size(), firstLoadedImageBlock + 1);
  tape.back().bytes[tape.back().bytes.size() / 2] ^= 0xFF;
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

class MusicWhileLoadingFailure : public ::testing::TestWithParam<Case> {};

TEST_P(MusicWhileLoadingFailure, AFlippedByteStopsTheLoadWithTheTapeError) {
  const Case& c = GetParam();
  for (const char* folder : {"3-songs-music-loading", "3-songs-image-music-loading", stubFolder}) {
    // (A 48K stops the minimal form's tape before its image's blocks: see above.)
    if (folder == std::string(stubFolder) && c.model == Model::zx48) continue;
    SCOPED_TRACE(folder);
    expectTheTapeError(c, example(folder));
  }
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
// from there with the blocks that loader loads, and must reach the game with its first and
// last bytes as the game's own tape has them.
struct FuseCase {
  const char* folder;
  size_t firstLoaded;
  // Where the tape loader runs: where the vector table will be (the fixed one, as the
  // example's game leaves it alone), or with an image the 512 bytes below it.
  uint16_t loader;
};

void PrintTo(const FuseCase& c, std::ostream* out) { *out << c.folder; }

class MusicWhileLoadingInFuse : public ::testing::TestWithParam<FuseCase> {};

TEST_P(MusicWhileLoadingInFuse, TheScreenAndTheGameLoadToTheGamesStart) {
  const FuseCase& c = GetParam();
  const Example& e = example(c.folder);
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  const std::vector<TapBlock> tape = parseTap(readFileBytes(e.run.finishedTape));
  ASSERT_GT(tape.size(), c.firstLoaded);
  const uint16_t gameEntry = readEquate(e.run.folder / "game" / "gamelayout.asm", "GAMEORG");
  const std::vector<TapBlock> game = parseTap(readFileBytes(e.run.folder / "game.tap"));
  const std::span<const uint8_t> code = game.back().payload();
  const uint16_t gameLast = static_cast<uint16_t>(gameEntry + code.size() - 1);
  Spectrum spectrum(Model::zx48);
  startLoading(spectrum, EntryPath::typedLoad, tape, TapeMode::trap);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.cpu().reg(z80test::Reg::PC) == c.loader; },
                                60 * 50));

  WorkFolder work(false);
  work.write("start.sna", snapshot48(spectrum));
  std::vector<uint8_t> rest;
  for (size_t i = c.firstLoaded; i < tape.size(); ++i) {
    rest.push_back(static_cast<uint8_t>(tape[i].bytes.size() & 0xFF));
    rest.push_back(static_cast<uint8_t>(tape[i].bytes.size() >> 8));
    rest.insert(rest.end(), tape[i].bytes.begin(), tape[i].bytes.end());
  }
  work.write("rest.tap", rest);
  const std::string commands = "break " + fuseHex(gameEntry) + "\ncommands 1\nprint [" +
                               fuseHex(gameEntry) + "]\nprint [" + fuseHex(gameLast) +
                               "]\nexit 0\nend\nbreak 0x0008\ncommands 2\nexit 2\nend";
  const CommandResult fuse = runFuse48(work.path(), "start.sna", "rest.tap", commands);
  ASSERT_EQ(fuse.exitCode, 0) << "2: a load failed; 137: the load never ended\n" << fuse.output;
  std::vector<unsigned> printed;
  for (size_t at = fuse.output.find("0x"); at != std::string::npos; at = fuse.output.find("0x", at + 2))
    printed.push_back(static_cast<unsigned>(std::stoul(fuse.output.substr(at), nullptr, 16)));
  ASSERT_EQ(printed.size(), 2u) << fuse.output;
  EXPECT_EQ(printed[0], code.front());
  EXPECT_EQ(printed[1], code.back());
}

INSTANTIATE_TEST_SUITE_P(
    Tapes, MusicWhileLoadingInFuse,
    ::testing::Values(FuseCase{"3-songs-music-loading", firstLoadedBlock, musicPlace::fixedTable},
                      FuseCase{"3-songs-image-music-loading", firstLoadedImageBlock,
                               static_cast<uint16_t>(musicPlace::fixedTable - 512)}),
    [](const ::testing::TestParamInfo<FuseCase>& info) {
      return info.index == 0 ? std::string("GameBlocks") : std::string("GameImage");
    });

std::vector<Case> cases() {
  std::vector<Case> all;
  for (double speed : {0.95, 1.0, 1.05}) {
    all.push_back({Model::zx48, EntryPath::typedLoad, speed});
    all.push_back({Model::zx128, EntryPath::tapeLoader, speed});
    all.push_back({Model::plus2a, EntryPath::tapeLoader, speed});
  }
  return all;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return facts(info.param.model).name + "_" + entryPathName(info.param.path) + "_" +
         std::to_string(static_cast<int>(info.param.speed * 100 + 0.5));
}

INSTANTIATE_TEST_SUITE_P(Tapes, MusicWhileLoading, ::testing::ValuesIn(cases()), caseName);
INSTANTIATE_TEST_SUITE_P(Tapes, MusicWhileLoadingImage, ::testing::ValuesIn(cases()), caseName);

// The minimal form plays on the 128K models (a 48K is told it needs one).
std::vector<Case> cases128() {
  std::vector<Case> all;
  for (const Case& c : cases())
    if (c.model != Model::zx48) all.push_back(c);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Tapes, MusicWhileLoadingStub, ::testing::ValuesIn(cases128()), caseName);

}  // namespace
}  // namespace spectrum
