// The example working folder through the whole pipeline (songs, zx7, pasmo, cadenzor),
// and its finished tape on a 48K Spectrum running the real ROM: the tokenised loader
// must load every block, unpack the songs, start the music and hand over to the game.
#include <gtest/gtest.h>


#include "example_session.h"

namespace spectrum {
namespace {

// E_LINE holds the address of the line being typed, so it is read as a word and then followed.
constexpr uint16_t sysvarELine = 23641;
constexpr uint8_t tokenLoad = 0xEF;
// First attribute cell of the bottom row: 22528 + 736 = 23264.
constexpr uint16_t gameHelpAttributes = 22528 + 23 * 32;
// A limit, 30 s at 50 frames a second; a run ends sooner when its condition holds.
constexpr int framesToReachTheGame = 1500;

const Example& exampleOf(int songCount, bool basicMode) {
  return example(std::to_string(songCount) + (basicMode ? "-songs-basic" : "-songs"));
}

// A 48K with the finished tape in, which has been told LOAD "".
class Session : public ExampleSession {
 public:
  explicit Session(const Example& example)
      : ExampleSession(example, Model::zx48, EntryPath::typedLoad) {}
  // Hides the base's method of the same name, so the call must be qualified.
  bool runToTheGame() { return ExampleSession::runToTheGame(framesToReachTheGame); }
};

class ExampleTape : public ::testing::TestWithParam<int> {
 protected:
  // An ASSERT cannot be used in a function that returns a value, so a bad pipeline run only marks
  // the test failed here; each caller must then check `problem` itself and return before it loads
  // the tape.
  const Example& made() {
    const Example& e = exampleOf(GetParam(), false);
    if (!e.run.problem.empty()) ADD_FAILURE() << e.run.problem;
    return e;
  }
};

TEST_P(ExampleTape, EveryBlockLoadsAndTheGameStartsAfterTheLast) {
  const Example& e = made();
  if (!e.run.problem.empty()) return;
  Session session(e);
  ASSERT_TRUE(session.runToTheGame()) << "the game never started";

  const std::vector<TapeLoad>& loads = session.spectrum.tapeLoads();
  const size_t blocks = session.spectrum.tape().size();
  EXPECT_EQ(blocks, 5u)
      << "the loader's header and data, then without headers the screen, music code and game";
  ASSERT_EQ(loads.size(), blocks);
  // Load i must be block i: the tape was read in order, with no block skipped or read twice.
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_EQ(loads[i].block, static_cast<int>(i));
    EXPECT_TRUE(loads[i].loaded);
  }
  EXPECT_EQ(session.spectrum.blocksLeft(), 0u);
  EXPECT_FALSE(session.spectrum.tapeRanOut());
  // The count was taken at the game's first instruction, so 5 means that the game did not start
  // before the last block was in.
  EXPECT_EQ(session.loadsBeforeGame, static_cast<int>(blocks));
  EXPECT_EQ(loads[3].address, 25500) << "the music code";
  EXPECT_EQ(loads[4].address, session.gameEntry) << "the game, too short to pack";
}

TEST_P(ExampleTape, SongsLieUnpackedInOrderAndSongOneIsPlaying) {
  const Example& e = made();
  if (!e.run.problem.empty()) return;
  Session session(e);
  ASSERT_TRUE(session.runToTheGame());

  std::vector<uint8_t> expected;
  for (const std::vector<uint8_t>& song : e.songs)
    expected.insert(expected.end(), song.begin(), song.end());
  // Keeps the index below inside the 64K of memory.
  ASSERT_LE(layout::musicStart + expected.size(), 65536u);
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(session.spectrum.memory()[layout::musicStart + i], expected[i])
        << "unpacked byte " << i;
  EXPECT_EQ(session.spectrum.peekWord(layout::songAddressWord), layout::musicStart);
  // Compares the whole list, so a second start fails too, even of the same song.
  EXPECT_EQ(session.startedSongs, std::vector<uint16_t>{layout::musicStart});
  EXPECT_EQ(session.spectrum.memory()[session.varm], 0)
      << "what the music block left there is no request";
}

TEST_P(ExampleTape, TheGameRunsWithTheMusicWritingTheAyEveryFrame) {
  const Example& e = made();
  if (!e.run.problem.empty()) return;
  Session session(e);
  ASSERT_TRUE(session.runToTheGame());
  // The frame in which the game starts is already part gone, and the one the run stops in may be
  // unfinished, so neither is checked.
  const uint64_t first = session.spectrum.frame() + 1;
  session.spectrum.runFrames(100);
  for (uint64_t frame = first; frame < session.spectrum.frame(); ++frame)
    ASSERT_EQ(session.spectrum.ayRegistersWritten(frame) & ay::toneAndVolumeRegisters,
              ay::toneAndVolumeRegisters)
        << "frame " << frame;
  EXPECT_EQ(session.spectrum.memory()[gameHelpAttributes], 0x47) << "the game drew its help line";
  EXPECT_EQ(session.playerStarts, 1);

  EXPECT_GT(session.audibleFrames(first), 50u) << "song 1 is heard, not only written";
}

TEST_P(ExampleTape, WritingASongNumberToVarmStartsThatSongOnce) {
  const Example& e = made();
  if (!e.run.problem.empty()) return;
  Session session(e);
  ASSERT_TRUE(session.runToTheGame());
  const int songs = GetParam();

  std::vector<uint8_t> requests;
  // Song 1 is already playing, so 2 comes first and makes the later 1 a real change. With one song
  // the list stays empty and just the number past the end is tried.
  if (songs >= 2) requests = {2, 1};
  if (songs >= 10) requests = {2, 1, 10, 7};
  for (uint8_t song : requests) {
    SCOPED_TRACE("song " + std::to_string(song));
    session.startedSongs.clear();
    session.askForSong(song);
    EXPECT_EQ(session.startedSongs, std::vector<uint16_t>{e.songAddress(song)});
    EXPECT_EQ(session.spectrum.peekWord(layout::songAddressWord), e.songAddress(song));
    session.startedSongs.clear();
    session.spectrum.runFrames(10);
    EXPECT_TRUE(session.startedSongs.empty()) << "the same number again keeps the song";
  }

  session.startedSongs.clear();
  session.askForSong(static_cast<uint8_t>(songs + 1));
  EXPECT_TRUE(session.startedSongs.empty()) << "a number without a song starts nothing";
  // The last finished frame: the song that was playing must go on after the refused number.
  const uint64_t frame = session.spectrum.frame() - 1;
  EXPECT_EQ(session.spectrum.ayRegistersWritten(frame) & ay::toneAndVolumeRegisters,
            ay::toneAndVolumeRegisters);
}

TEST_P(ExampleTape, TheGamesKeysAskForSongs) {
  const Example& e = made();
  if (!e.run.problem.empty()) return;
  Session session(e);
  ASSERT_TRUE(session.runToTheGame());
  // With 1, 3 and 10 songs this presses 1, 3 and 3.
  const uint8_t song = static_cast<uint8_t>(std::min(GetParam(), 3));
  const Key key = song == 1 ? keys::one : song == 2 ? keys::two : keys::three;
  session.startedSongs.clear();
  session.holdKey(key);
  // The key's number must still be in VARM when holdKey's 10 frames are over, also for song 1,
  // which starts nothing.
  EXPECT_EQ(session.spectrum.memory()[session.varm], song);
  EXPECT_EQ(session.spectrum.border(), song);
  const std::vector<uint16_t> expected =
      song == 1 ? std::vector<uint16_t>{} : std::vector<uint16_t>{e.songAddress(song)};
  EXPECT_EQ(session.startedSongs, expected) << "song 1 is already playing, so key 1 keeps it";
}

INSTANTIATE_TEST_SUITE_P(Songs, ExampleTape, ::testing::Values(1, 3, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param);
                         });

TEST(ExampleTapeBasicMode, TheLoaderReturnsToBasicWithTheMusicRunning) {
  const Example& e = exampleOf(3, true);
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  Session session(e);
  Spectrum& spectrum = session.spectrum;
  // The game's entry is never reached in basic mode, so runToTheGame would fail; the end of the
  // tape and the player's first start mark the moment instead.
  ASSERT_TRUE(
      spectrum.runUntil([&] { return spectrum.blocksLeft() == 0 && session.playerStarts == 1; },
                        framesToReachTheGame));
  spectrum.runFrames(50);

  // Here each of the three parts has its header: 3 x 2 blocks.
  EXPECT_EQ(spectrum.tape().size(), 6u) << "loader, screen and music code only";
  for (const TapeLoad& load : spectrum.tapeLoads())
    EXPECT_TRUE(load.loaded) << "block " << load.block;
  EXPECT_EQ(spectrum.tapeLoads().size(), spectrum.tape().size());
  // ERR_NR holds the report code less one, so report 0 is 255.
  EXPECT_EQ(spectrum.memory()[sysvar::errNr], 255) << "the program ended with 0 OK";
  EXPECT_EQ(session.loadsBeforeGame, -1) << "basic mode never calls 25509";

  const uint32_t romFrames = spectrum.romFrames();
  const uint64_t first = spectrum.frame() + 1;
  spectrum.runFrames(50);
  EXPECT_EQ(spectrum.romFrames() - romFrames, 50u) << "the handler goes on to the ROM's own";
  for (uint64_t frame = first; frame < spectrum.frame(); ++frame)
    ASSERT_EQ(spectrum.ayRegistersWritten(frame) & ay::toneAndVolumeRegisters,
              ay::toneAndVolumeRegisters)
        << "frame " << frame;

  // At the start of a line the ROM's K cursor turns J into the keyword LOAD, one token byte.
  spectrum.type({{keys::j}});
  EXPECT_EQ(spectrum.memory()[spectrum.peekWord(sysvarELine)], tokenLoad)
      << "BASIC takes keys again";
  EXPECT_EQ(spectrum.peekWord(layout::songAddressWord), layout::musicStart);
  EXPECT_EQ(session.playerStarts, 1);
}

TEST(ExampleTapeVarm, IsClearedAfterUnpackingAlthoughTheMusicBlockCoversIt) {
  const Example& e = example("2-songs-long");
  ASSERT_TRUE(e.run.problem.empty()) << e.run.problem;
  Session session(e);
  const TapBlock& musicCode = session.spectrum.tape().at(3);  // after the loader and the screen
  // The block loads at 25500, so this is the place in it that lands on VARM: 32041 would give
  // 6541.
  const size_t varmOffset = session.varm - 25500;
  ASSERT_GT(musicCode.payload().size(), varmOffset);
  // A zero here would make the check after the load pass without anything having cleared the byte.
  ASSERT_NE(musicCode.payload()[varmOffset], 0) << "the block must leave a stray byte there";

  ASSERT_TRUE(session.runToTheGame());
  EXPECT_EQ(session.spectrum.memory()[session.varm], 0);
  // Time for a leftover number to start a song by mistake: the list must still hold just the first
  // start.
  session.spectrum.runFrames(20);
  EXPECT_EQ(session.startedSongs, std::vector<uint16_t>{layout::musicStart});
  EXPECT_EQ(session.spectrum.peekWord(layout::songAddressWord), layout::musicStart);
}

}  // namespace
}  // namespace spectrum
