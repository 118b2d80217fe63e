// The example's finished tape on every model with its real ROMs, started as a user
// would: from the 128K menus' Tape Loader, and with LOAD "" in 48 BASIC. Quick checks
// go through the tape trap; the silence during loading is checked with the tape played
// as real pulses, over a sweep of the phase between the tape and the interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "example_session.h"

namespace spectrum {
namespace {

// The bottom row of the attributes: 22528 is where they start and 23 rows of 32 cells lie above
// it, so this is 23264, the row's first column.
constexpr uint16_t gameHelpAttributes = 22528 + 23 * 32;
constexpr int framesToReachTheGame = 1500;
// Two minutes at about 50 frames a second, some 35 s more than the tape itself.
constexpr int framesToReachTheGameByPulses = 6000;  // the example's tape plays for about 85 s
// Both the number of phases and the divisor of a frame, so the steps are equal and stop short of a
// whole frame, which would repeat phase 0.
constexpr int phasesSwept = 10;
constexpr uint16_t pagingGameMark = 0xFFF0;

struct Route {
  Model model;
  EntryPath path;
};

void PrintTo(const Route& route, std::ostream* out) {
  *out << facts(route.model).name << " " << entryPathName(route.path);
}

// Becomes part of the test names, where gtest wants letters, digits and underscores and no
// duplicates, so the model names must hold nothing else.
std::string routeName(const Route& route) {
  return facts(route.model).name + "_" + entryPathName(route.path);
}

// The 48K has one route because it has no menu: startLoading throws when it is asked for the Tape
// Loader there.
const Route everyRoute[] = {
    {Model::zx48, EntryPath::typedLoad},    {Model::zx128, EntryPath::tapeLoader},
    {Model::zx128, EntryPath::typedLoad},   {Model::plus2, EntryPath::tapeLoader},
    {Model::plus2, EntryPath::typedLoad},   {Model::plus2a, EntryPath::tapeLoader},
    {Model::plus2a, EntryPath::typedLoad},
};

// ADD_FAILURE records the failure but lets the caller run on, so each test looks at `problem`
// again and returns before it starts a session without a tape. An ASSERT could not stand here,
// since it returns void.
const Example& made(const std::string& name) {
  const Example& e = example(name);
  if (!e.run.problem.empty()) ADD_FAILURE() << e.run.problem;
  return e;
}

// R7 is the AY's mixer and R8 to R10 are the volumes of its three channels. The int casts print
// numbers where a byte would print as a character.
std::string describe(const AyRegisters& registers) {
  std::ostringstream text;
  text << "R7=" << int(registers[7]) << " volumes " << int(registers[8]) << ", "
       << int(registers[9]) << ", " << int(registers[10]);
  return text.str();
}

// Every interrupt from the first in mode 2 on is in mode 2 with I at 80h or above, where
// the refresh never touches contended memory; returns how many there were.
size_t checkInterruptsAbove8000h(const Spectrum& spectrum) {
  size_t im2 = 0;
  for (const InterruptTaken& taken : spectrum.interrupts()) {
    // Mode 1 interrupts from before the music's handler takes over are passed over; once one in
    // mode 2 has been counted, a return to mode 1 is a failure. Modes 1, 1, 2, 2, 1 skip two,
    // count two and fail at the fifth.
    if (taken.mode != 2 && im2 == 0) continue;
    ++im2;
    if (taken.mode != 2 || taken.i < 0x80) {
      ADD_FAILURE() << "frame " << taken.frame << ": IM " << int(taken.mode) << ", I = "
                    << int(taken.i) << " (and maybe more after it)";
      break;
    }
  }
  return im2;
}

class OnEveryMachine : public ::testing::TestWithParam<Route> {};

TEST_P(OnEveryMachine, EveryBlockLoadsAndTheSongsLieUnpackedInBank0) {
  const Example& e = made("3-songs");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame)) << "the game never started";

  const std::vector<TapeLoad>& loads = session.spectrum.tapeLoads();
  ASSERT_EQ(loads.size(), 5u)
      << "the loader's header and data, then without headers the screen, music code and game";
  for (size_t i = 0; i < loads.size(); ++i) {
    EXPECT_EQ(loads[i].block, static_cast<int>(i));
    EXPECT_TRUE(loads[i].loaded) << "block " << i;
  }
  EXPECT_EQ(loads[3].address, 25500) << "the music code";
  EXPECT_EQ(loads[4].address, session.gameEntry) << "the game, too short to pack";
  EXPECT_EQ(session.loadsBeforeGame, 5);

  // bank(0) is indexed from the start of the bank, which the CPU sees at C000h, hence the
  // subtraction. The offset runs on from song to song without a reset, because the songs lie back
  // to back, as songAddress also counts them.
  size_t offset = layout::musicStart - 0xC000;
  for (size_t song = 0; song < e.songs.size(); ++song)
    for (size_t i = 0; i < e.songs[song].size(); ++i, ++offset)
      ASSERT_EQ(session.spectrum.bank(0)[offset], e.songs[song][i])
          << "song " << song + 1 << " byte " << i;
  session.spectrum.runFrames(5);
  EXPECT_EQ(session.spectrum.memory()[gameHelpAttributes], 0x47) << "the game drew its help line";
}

TEST_P(OnEveryMachine, TheMusicPlaysInTheGameFromTablesAbove8000h) {
  const Example& e = made("3-songs");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame));
  Spectrum& spectrum = session.spectrum;
  spectrum.runFrames(1);  // to the start of a frame, before its interrupt routine runs
  const uint64_t first = spectrum.frame();
  // FRAMES is read at a frame's start, before that frame's interrupt has counted, and again 100
  // whole frames later, so the difference must be exactly 100.
  const uint32_t romFrames = spectrum.romFrames();
  spectrum.runFrames(100);

  EXPECT_TRUE(session.everyFrameWritesTheAy(first, spectrum.frame()));
  EXPECT_GT(session.audibleFrames(first), 50u) << "song 1 is heard, not only written";
  EXPECT_EQ(session.startedSongs, std::vector<uint16_t>{layout::musicStart});
  EXPECT_EQ(session.playerCallsWithoutBank0, 0);
  EXPECT_GE(checkInterruptsAbove8000h(spectrum), 100u);
  EXPECT_EQ(spectrum.romFrames() - romFrames, 100u) << "FRAMES goes on in the game";
}

TEST_P(OnEveryMachine, TheGamesKeysOneToThreeSwitchSongs) {
  const Example& e = made("3-songs");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame));
  // Song 1 is already playing, so it comes last: each press then asks for a song other than the
  // current one.
  const std::pair<Key, uint8_t> presses[] = {{keys::two, 2}, {keys::three, 3}, {keys::one, 1}};
  for (const auto& [key, song] : presses) {
    SCOPED_TRACE("key " + std::to_string(song));
    // Emptied before each press, so the check below sees just this press's starts; two entries
    // would mean that holding the key started the song again.
    session.startedSongs.clear();
    session.holdKey(key);
    EXPECT_EQ(session.spectrum.memory()[session.varm], song);
    EXPECT_EQ(session.spectrum.border(), song);
    EXPECT_EQ(session.startedSongs, std::vector<uint16_t>{e.songAddress(song)});
  }
  const uint64_t first = session.spectrum.frame();
  session.spectrum.runFrames(20);
  EXPECT_TRUE(session.everyFrameWritesTheAy(first, session.spectrum.frame()));
}

// MUSICFRAME, from its entry to the handler's next instruction, the handler's CALL added:
// every frame within 10,000 T-states and the frames that switch songs within 12,000.
TEST_P(OnEveryMachine, NoFrameOfTheMusicCostsTheGameMoreThanItsBudget) {
  constexpr uint16_t musicFrame = 25517;
  constexpr uint16_t handlerJump = 0xBFC0;  // the jp's operand at BFBFh
  constexpr uint64_t callTstates = 17;
  const Example& e = made("3-songs");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame));
  Spectrum& spectrum = session.spectrum;
  spectrum.runFrames(1);  // to the start of a frame, before its interrupt routine runs
  // The jp's operand is the handler's address, and the CALL of MUSICFRAME there is 3 bytes long,
  // so +3 is where MUSICFRAME returns to. It is read after the game has started, since the loader
  // must have put the handler in place first.
  const uint16_t handlerNext = spectrum.peekWord(handlerJump) + 3;
  uint64_t enteredAt = 0;
  std::vector<uint64_t> costs;
  // The capture copies the hook already set before the assignment replaces it, and calls it first,
  // so that what it records goes on. The low game's and the paging game's tests chain theirs the
  // same way.
  spectrum.onInstruction = [&, previous = spectrum.onInstruction](uint16_t pc) {
    previous(pc);
    if (pc == musicFrame) enteredAt = spectrum.cpu().tstates();
    if (pc == handlerNext && enteredAt != 0) {
      costs.push_back(spectrum.cpu().tstates() - enteredAt + callTstates);
      enteredAt = 0;
    }
  };
  spectrum.runFrames(50);
  const uint64_t playing = *std::max_element(costs.begin(), costs.end());
  for (Key key : {keys::two, keys::three, keys::one}) session.holdKey(key);
  const uint64_t switching = *std::max_element(costs.begin(), costs.end());
  std::printf("%s: MUSICFRAME at most %llu T-states playing, %llu with the song switches\n",
              routeName(GetParam()).c_str(), static_cast<unsigned long long>(playing),
              static_cast<unsigned long long>(switching));
  // 50 frames of playing and 30 within the three holdKey calls. A missed or doubled call of
  // MUSICFRAME changes the count, and so would another length of holdKey.
  EXPECT_EQ(costs.size(), 80u) << "once a frame";
  EXPECT_LE(playing, 10'000u);
  EXPECT_LE(switching, 12'000u);
}

TEST_P(OnEveryMachine, FiftySmallSongsAllPlayAndTheLastStartsWhenAskedFor) {
  const Example& e = made("50-small-songs");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame));
  // Summed as size_t, because an end of 65536, with the last byte at FFFFh, is allowed and would
  // wrap to 0 in the 16 bits that songAddress returns.
  const size_t lastSongEnd = e.songAddress(50) + e.songs[49].size();
  ASSERT_LE(lastSongEnd, 65536u);
  for (size_t i = 0; i < e.songs[49].size(); ++i)
    ASSERT_EQ(session.spectrum.bank(0)[e.songAddress(50) - 0xC000 + i], e.songs[49][i]);

  for (uint8_t song : {50, 49, 1}) {
    SCOPED_TRACE("song " + std::to_string(song));
    session.startedSongs.clear();
    session.askForSong(song);
    EXPECT_EQ(session.startedSongs, std::vector<uint16_t>{e.songAddress(song)});
    const uint64_t first = session.spectrum.frame();
    session.spectrum.runFrames(10);
    EXPECT_TRUE(session.everyFrameWritesTheAy(first, session.spectrum.frame()));
  }
}

TEST_P(OnEveryMachine, FramesAdvanceForAGameThatUsesIy) {
  const Example& e = made("3-songs-iy-game");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame));
  session.spectrum.runFrames(5);
  // The ROM's interrupt routine finds system variables through IY, which BASIC keeps at 5C3Ah.
  // This makes sure that the game has really moved IY away, or the count below would prove
  // nothing.
  ASSERT_EQ(session.spectrum.cpu().reg(z80test::Reg::IY), 0xC000);
  const uint32_t romFrames = session.spectrum.romFrames();
  const uint64_t first = session.spectrum.frame();
  session.spectrum.runFrames(100);
  EXPECT_EQ(session.spectrum.romFrames() - romFrames, 100u);
  EXPECT_TRUE(session.everyFrameWritesTheAy(first, session.spectrum.frame()));
}

// A game at 24576, below the music code: nothing refuses it, and its music plays.
TEST_P(OnEveryMachine, AGameBelowTheMusicCodeHearsItsSongs) {
  constexpr uint16_t lowGame = 24576;
  const Example& e = made("3-songs-low-game");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  Spectrum& spectrum = session.spectrum;
  bool started = false;
  // The start is seen by the CPU reaching 24576. `started` is latched with ||, as the program
  // counter has moved on by the next instruction.
  spectrum.onInstruction = [&, previous = spectrum.onInstruction](uint16_t pc) {
    previous(pc);
    started = started || pc == lowGame;
  };
  ASSERT_TRUE(spectrum.runUntil([&] { return started; }, framesToReachTheGame));
  spectrum.runFrames(10);
  const uint64_t first = spectrum.frame();
  spectrum.runFrames(50);
  EXPECT_TRUE(session.everyFrameWritesTheAy(first, spectrum.frame()));
  EXPECT_GT(session.audibleFrames(first), 25u);
  EXPECT_EQ(session.startedSongs, (std::vector<uint16_t>{layout::musicStart, e.songAddress(2)}));
}

TEST_P(OnEveryMachine, InBasicModeTheLoaderEndsInBasicWithTheMusicPlaying) {
  const Example& e = made("3-songs-basic");
  if (!e.run.problem.empty()) return;
  ExampleSession session(e, GetParam().model, GetParam().path);
  Spectrum& spectrum = session.spectrum;
  // An empty tape alone could stop the run too early, before the music code just loaded has
  // started the player.
  ASSERT_TRUE(spectrum.runUntil(
      [&] { return spectrum.blocksLeft() == 0 && session.playerStarts == 1; },
      framesToReachTheGame));
  spectrum.runFrames(50);
  // Three files with a header and a data block each make six, where the game's tape has five
  // because its later blocks go without headers.
  ASSERT_EQ(spectrum.tapeLoads().size(), 6u) << "loader, screen and music code only";
  for (const TapeLoad& load : spectrum.tapeLoads()) EXPECT_TRUE(load.loaded);
  EXPECT_EQ(session.loadsBeforeGame, -1) << "basic mode never calls 25509";

  spectrum.runFrames(1);
  const uint32_t romFrames = spectrum.romFrames();
  const uint64_t first = spectrum.frame();
  spectrum.runFrames(50);
  EXPECT_EQ(spectrum.romFrames() - romFrames, 50u) << "the handler goes on to the ROM's own";
  EXPECT_TRUE(session.everyFrameWritesTheAy(first, spectrum.frame()));
  EXPECT_GT(session.audibleFrames(first), 25u);
  EXPECT_EQ(session.playerCallsWithoutBank0, 0);
  EXPECT_GE(checkInterruptsAbove8000h(spectrum), 50u);
}

INSTANTIATE_TEST_SUITE_P(Routes, OnEveryMachine, ::testing::ValuesIn(everyRoute),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           return routeName(info.param);
                         });

// A game that pages bank 1 in at C000h and keeps BANKM hears the same music as the
// example's game: the handler pages the player's bank 0 in and gives the game's back.
struct PagingCase {
  Route route;
  int gamesBank;  // 48 BASIC locks the paging, so the game's OUT does nothing there
};

void PrintTo(const PagingCase& c, std::ostream* out) {
  PrintTo(c.route, out);
  *out << ", the game's bank " << c.gamesBank;
}

class PagingGame : public ::testing::TestWithParam<PagingCase> {};

// Drops the times and keeps the order, so that two runs whose writes fall at different T-states
// can be compared. Fewer than `count` pairs come back when the log ends early, which is why the
// test checks the size of its reference.
std::vector<std::pair<uint8_t, uint8_t>> ayValuesAfter(const Spectrum& spectrum,
                                                       uint64_t tstate, size_t count) {
  std::vector<std::pair<uint8_t, uint8_t>> values;
  for (const AyWrite& write : spectrum.ayWrites())
    if (write.tstate >= tstate && values.size() < count) values.emplace_back(write.reg, write.value);
  return values;
}

TEST_P(PagingGame, KeepsItsMusicAndItsBank) {
  const PagingCase& c = GetParam();
  const Example& pager = made("3-songs-paging-game");
  const Example& plain = made("3-songs");
  if (!pager.run.problem.empty() || !plain.run.problem.empty()) return;

  // The plain game gives the reference: both folders hold generatedSongs(3) and run on the same
  // model and route, so the AY writes must agree pair for pair, each list counted from its own
  // game's start.
  ExampleSession reference(plain, c.route.model, c.route.path);
  ASSERT_TRUE(reference.runToTheGame(framesToReachTheGame));
  reference.spectrum.runFrames(150);
  // 100 frames at 14 writes, one for each of R0 to R13, make 1,400 pairs; the run of 150 frames
  // leaves some to spare.
  const std::vector<std::pair<uint8_t, uint8_t>> music =
      ayValuesAfter(reference.spectrum, reference.gameStartedAt, 100 * 14);
  ASSERT_EQ(music.size(), 100u * 14);

  ExampleSession session(pager, c.route.model, c.route.path);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGame));
  Spectrum& spectrum = session.spectrum;
  // The handler pages bank 0 in while it runs, but its code lies outside the range of game
  // addresses tested below, so that time is not counted.
  int gameInstructionsInOtherBanks = 0;
  const uint16_t entry = session.gameEntry;
  spectrum.onInstruction = [&, previous = spectrum.onInstruction](uint16_t pc) {
    previous(pc);
    // From the EI after the game's own OUT (16 bytes in) on, its bank is paged in.
    if (pc >= entry + 16 && pc < entry + 26 && spectrum.bankAtC000() != c.gamesBank)
      ++gameInstructionsInOtherBanks;
  };
  spectrum.runFrames(150);

  EXPECT_EQ(ayValuesAfter(spectrum, session.gameStartedAt, music.size()), music);
  EXPECT_EQ(gameInstructionsInOtherBanks, 0);
  EXPECT_EQ(spectrum.bankAtC000(), c.gamesBank);
  EXPECT_EQ(spectrum.bank(c.gamesBank)[pagingGameMark - 0xC000], 0xA5);
  EXPECT_EQ(session.playerCallsWithoutBank0, 0);
  for (size_t i = 0; i < pager.songs[0].size(); ++i)
    ASSERT_EQ(spectrum.bank(0)[layout::musicStart - 0xC000 + i], pager.songs[0][i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PagingGame,
    ::testing::Values(PagingCase{{Model::zx128, EntryPath::tapeLoader}, 1},
                      PagingCase{{Model::plus2, EntryPath::tapeLoader}, 1},
                      PagingCase{{Model::plus2a, EntryPath::tapeLoader}, 1},
                      PagingCase{{Model::zx128, EntryPath::typedLoad}, 0},
                      PagingCase{{Model::zx48, EntryPath::typedLoad}, 0}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return routeName(info.param.route); });

// The tape as real pulses, started 0 to 9 tenths of a frame after LOAD: the interrupt
// then falls at every phase of the loader's work between blocks.
class SilentWhileLoading : public ::testing::TestWithParam<std::tuple<Route, int>> {};

TEST_P(SilentWhileLoading, TheAyIsSilentWhileEveryBlockLoads) {
  const auto& [route, phase] = GetParam();
  const Example& e = made("3-songs");
  if (!e.run.problem.empty()) return;
  // Multiplies before it divides, to lose less to rounding: phase 3 of a frame of 69,888 T-states
  // gives 209,664 / 10 = 20,966.
  const uint64_t delay =
      static_cast<uint64_t>(facts(route.model).frameTstates) * phase / phasesSwept;
  ExampleSession session(e, route.model, route.path, TapeMode::pulses, delay);
  ASSERT_TRUE(session.runToTheGame(framesToReachTheGameByPulses)) << "the game never started";
  Spectrum& spectrum = session.spectrum;

  const std::vector<TapeLoad>& loads = spectrum.tapeLoads();
  ASSERT_EQ(loads.size(), 5u);
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_EQ(loads[i].block, static_cast<int>(i));
    EXPECT_TRUE(loads[i].loaded);
    // The whole span of the load is checked, since an interrupt could sound a note between its
    // ends; the registers at both ends are printed as a hint.
    EXPECT_TRUE(spectrum.aySilentThroughout(loads[i].started, loads[i].ended))
        << "at the start: " << describe(spectrum.ayRegistersAt(loads[i].started))
        << "; at the end: " << describe(spectrum.ayRegistersAt(loads[i].ended));
  }

  // The game starts somewhere inside a frame, and what is left of that frame may hold no AY write,
  // so counting begins with the next whole one.
  const uint64_t first = spectrum.frame() + 1;
  spectrum.runFrames(60);
  EXPECT_GT(session.audibleFrames(first), 30u) << "the music starts with the game";
  EXPECT_TRUE(session.everyFrameWritesTheAy(first, spectrum.frame()));
  EXPECT_GE(checkInterruptsAbove8000h(spectrum), 60u);
}

INSTANTIATE_TEST_SUITE_P(Routes, SilentWhileLoading,
                         ::testing::Combine(::testing::ValuesIn(everyRoute),
                                            ::testing::Range(0, phasesSwept)),
                         [](const ::testing::TestParamInfo<std::tuple<Route, int>>& info) {
                           return routeName(std::get<0>(info.param)) + "_Phase" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace spectrum
