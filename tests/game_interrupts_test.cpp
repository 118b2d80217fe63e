// A game whose code blocks hold IM 2 sets up its own interrupt handler, which stops the
// music's: without the ROMs to run it and join the music to its handler, the run ends.
#include "game/game_interrupts.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run_end.h"
#include "support/tape_fixtures.h"

namespace {

// The game's own loader, then its CODE blocks.
Bytes gameTape(const Bytes& first, const Bytes& second) {
  return programBlocks("loader", 20) + codeBlocks("game", first, 32768) +
         codeBlocks("more", second, 40000);
}

std::string refusal(JoinState& j) {
  try {
    refuseOwnInterruptsWithoutRoms(j.state, j.game);
  } catch (const RunEnded&) {
  }
  return j.console.transcript();
}

TEST(GameInterrupts, AnImTwoInstructionInAGameBlockEndsTheRunNamingBlockAndAddress) {
  JoinState j;
  j.readGame(gameTape({0xF3, 0x3E, 0xD0, 0xED, 0x47}, {0x00, 0xED, 0x5E, 0xFB}));
  EXPECT_EQ(refusal(j), fatal("ERROR!! Game tape block 5 (CODE \"more\" 40000-40003) sets up "
                              "interrupt mode 2 (ED 5Eh at 40001): the game's own interrupt "
                              "handler would stop the music, and the Spectrum ROMs are needed "
                              "to run the game and join the music to its handler: put 48.rom "
                              "(and for a 128K game 128-0.rom and 128-1.rom) of Debian's "
                              "spectrum-roms package in tools/, or install the package. When "
                              "the handler "
                              "calls MUSICFRAME itself, set GAMECALLSMUSIC to 1 in "
                              "asm/gamesettings.asm"));
}

TEST(GameInterrupts, AGameWhoseHandlerCallsTheMusicItselfGoesOn) {
  struct Case {
    const char* symbols;
    bool refused;
  };
  for (const Case& c : {Case{"GAMECALLSMUSIC\tEQU 00001H\n", false},
                        Case{"GAMECALLSMUSIC\tEQU 00000H\n", true}, Case{"", true}}) {
    JoinState j;
    j.work.write("cadenzor.sym", c.symbols);
    j.readGame(gameTape({0xED, 0x5E}, {0x00}));
    EXPECT_EQ(refusal(j).empty(), !c.refused) << c.symbols;
  }
}

// With the 48K ROM in tools/ the game runs in the built-in Spectrum instead, where its
// handler is joined: the tape gets a reason to run and no blocks.
TEST(GameInterrupts, WithTheRomAnImTwoGameRunsInsteadOfBeingRefused) {
  JoinState j;
  j.work.write("tools/48.rom", Bytes(16384, 0));
  j.readGame(gameTape({0xF3}, {0x00, 0xED, 0x5E, 0xFB}));
  ASSERT_FALSE(j.game.blocks.empty());
  runGameWithOwnInterrupts(j.state, j.game, j.work.path() + "/tools/");
  EXPECT_EQ(j.game.runReason, "game tape block 5 sets up interrupt mode 2 at 40001: the music "
                              "joins its handler");
  EXPECT_TRUE(j.game.blocks.empty());

  JoinState plain;
  plain.work.write("tools/48.rom", Bytes(16384, 0));
  plain.readGame(gameTape({0xF3}, {0x00, 0xED, 0x56}));
  runGameWithOwnInterrupts(plain.state, plain.game, plain.work.path() + "/tools/");
  EXPECT_EQ(plain.game.runReason, "");
  EXPECT_EQ(plain.game.blocks.size(), 2u);
}

TEST(GameInterrupts, OtherInstructionsAndTheBlocksEdgesAreNoImTwo) {
  struct Case {
    const char* name;
    Bytes first;
    Bytes second;
  };
  const Case cases[] = {
      {"IM 1 and IM 0", {0xED, 0x56, 0xED, 0x46}, {0x00}},
      {"5Eh before EDh", {0x5E, 0xED}, {0x00}},
      {"split over two blocks", {0x00, 0xED}, {0x5E, 0x00}},
  };
  for (const Case& c : cases) {
    JoinState j;
    j.readGame(gameTape(c.first, c.second));
    EXPECT_FALSE(findImTwo(j.game).has_value()) << c.name;
    EXPECT_EQ(refusal(j), "") << c.name;
  }
}

}  // namespace
