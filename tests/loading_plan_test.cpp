// --music-while-loading on the tool's side: which blocks the music code loads, the table the
// player sources get, the slots sized from the player's worst frame, and the finished tape.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "support/tape_fixtures.h"
#include "tape/loading_plan.h"
#include "tape/loading_slots.h"
#include "tape/tap_walk.h"

namespace {

TEST(MusicLoad, TheScreenGoesFirstIntoTheDisplayThenTheGamesBlocks) {
  JoinState j;
  const Bytes code = {1, 2, 3, 4};
  const Bytes more = {9, 8};
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", code, 32768) + codeBlocks("D", more, 40000));
  const Bytes screen(6912, 0x5A);
  const Bytes screenTape = codeBlocks("screen", screen, 16384);
  const auto blocks = musicLoad::loadedBlocks(screenTape, j.game);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].address, 16384);
  EXPECT_EQ(blocks[0].data, screen);
  EXPECT_EQ(blocks[1].address, 32768);
  EXPECT_EQ(blocks[1].data, code);
  EXPECT_EQ(blocks[2].address, 40000);
  EXPECT_EQ(blocks[2].data, more);
  EXPECT_EQ(musicLoad::loadTableLines(blocks),
            (std::vector<std::string>{"LOADMUSIC\tequ 1", "loadtable\tmacro", "\tdw 16384,6912",
                                      "\tdw 32768,4", "\tdw 40000,2", "\tendm"}));
  // Without a screen the game's blocks alone.
  EXPECT_EQ(musicLoad::loadedBlocks(std::nullopt, j.game).size(), 2u);
}

TEST(MusicLoad, SlotsFollowThePlayersWorstFrameOrTheRunEnds) {
  struct Case {
    std::map<std::string, int> symbols;
    int ones;              // 0: the run ends
    std::string message;   // when it ends
  };
  const Case cases[] = {
      {{{"MUSICFRAMET", 10000}, {"LOADSPAN", slots::span(4)}}, 4, ""},
      {{{"MUSICFRAMET", 11000}, {"LOADSPAN", slots::span(5)}}, 5, ""},
      {{{"LOADSPAN", slots::span(4)}},
       0,
       "ERROR!! --music-while-loading needs the player's worst frame: cadenzor.asm defines no "
       "MUSICFRAMET"},
      {{{"MUSICFRAMET", 30000}, {"LOADSPAN", slots::span(8)}},
       0,
       "ERROR!! The player's worst frame (MUSICFRAMET 30000 T-states) is longer than a slot of "
       "the loading tape can hold (22805)"},
      {{{"MUSICFRAMET", 10000}},
       0,
       "ERROR!! --music-while-loading needs the player's own tape loader: cadenzor.asm defines "
       "no LOADSPAN"},
      {{{"MUSICFRAMET", 11000}, {"LOADSPAN", slots::span(4)}},
       0,
       "ERROR!! The player's tape loader counts slots of LOADSPAN 8159, but a frame of "
       "MUSICFRAMET 11000 needs 7647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TapState t;
    if (c.ones != 0) {
      EXPECT_EQ(musicLoad::slotOnes(t.state, c.symbols), c.ones);
      EXPECT_EQ(t.console.transcript(), "");
    } else {
      EXPECT_THROW(musicLoad::slotOnes(t.state, c.symbols), RunEnded);
      EXPECT_EQ(t.console.transcript(), fatal(c.message));
    }
  }
}

TEST(MusicLoad, TheFinishedTapeIsLoaderMusicCodeAndTheSlottedBlocks) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", Bytes(2000, 0x33), 32768));
  const auto blocks = musicLoad::loadedBlocks(std::nullopt, j.game);
  OwnTapes own = JoinState::ownTapes(true);
  own.musicLoaded = musicLoad::slottedTape(j.state, blocks, 4);
  j.join(own);
  const Bytes finished = bytesOf(j.work.read("out_GAME.tap"));
  EXPECT_EQ(finished, bytesOf("<loader><music code>") + *own.musicLoaded)
      << "no screen tape, no game block of its own";
  const tap::TapeWalk walk = tap::walkTape(*own.musicLoaded);
  ASSERT_EQ(walk.blocks.size(), 1u);
  EXPECT_EQ(walk.blocks[0].flag, 0xFF);
  EXPECT_TRUE(walk.blocks[0].checksumPasses);
  EXPECT_NE(j.console.transcript().find("to load with the music playing (the game's own tape: "),
            std::string::npos)
      << j.console.transcript();
}

TEST(MusicLoad, ABlockTooLongForItsSlotsEndsTheRun) {
  TapState t;
  const std::vector<musicLoad::LoadedBlock> blocks = {{16384, Bytes(49152, 0xFF)}};
  EXPECT_THROW(musicLoad::slottedTape(t.state, blocks, slots::mostOnes), RunEnded);
  EXPECT_NE(t.console.transcript().find("is too long for a tape block"), std::string::npos);
}

}  // namespace
