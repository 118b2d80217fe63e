// Where the music goes in a game's memory, over fixtures of the bytes a game uses: the fixed
// layout whenever the game fits around it, a spare 128K bank, the 48K gap; the include lines
// that tell the player sources, and the report's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/music_place.h"

namespace {

using musicPlace::GameUse;
using musicPlace::MusicNeeds;
using musicPlace::Placement;
using musicPlace::Where;

constexpr int exampleResident = 184;  // 25500-25683 with the example's 3 songs

// A 48K game's bytes from..to (inclusive) in the 48K view: banks 5, 2 and 0.
GameUse loadsAt(int from, int to) {
  GameUse game;
  game.banksPaged.set(0);
  const int banks[] = {5, 2, 0};
  for (int a = std::max(from, 0x4000); a <= to; ++a)
    game.used[static_cast<size_t>(banks[a / 0x4000 - 1])].set(static_cast<size_t>(a % 0x4000));
  return game;
}

// `game` with its own vector table at D000h and the handler at D1D1h as well.
GameUse withItsHandlerAtD1D1(GameUse game) {
  for (const GameUse& more : {loadsAt(0xD000, 0xD100), loadsAt(0xD1D1, 0xD1F2)})
    game.used[0] |= more.used[0];
  return game;
}

MusicNeeds exampleNeeds(int songBytes, bool ownTable) {
  MusicNeeds needs;
  needs.residentBytes = exampleResident;
  needs.ownTable = ownTable;
  needs.songBytes = songBytes;
  return needs;
}

TEST(MusicPlace, TheFixedLayoutStaysWheneverTheGameFitsAroundIt) {
  // The example's game at 32768, and a game below the music code, in the loader's area.
  for (const GameUse& game : {loadsAt(32768, 33000), loadsAt(24576, 24988)}) {
    const Placement p = musicPlace::place(game, exampleNeeds(5000, true));
    ASSERT_EQ(p.where, Where::fixedLayout) << p.why;
    EXPECT_EQ(p.musicCode, 25500);
    EXPECT_EQ(p.table, 48640);
    EXPECT_EQ(p.tableJump, 49087);
    EXPECT_EQ(p.on128.bank, 0);
    EXPECT_EQ(p.on48.songs, 51310);
    EXPECT_EQ(p.on48.songRoom, 14225);
    EXPECT_EQ(musicPlace::placeIncludeLines(p),
              (std::vector<std::string>{"MUSICCODE\tequ 25500", "MUSICTABLE\tequ 48640",
                                        "MUSICTABLEJUMP\tequ 49087", "MUSICBANK\tequ 0",
                                        "MUSICSTART\tequ 51310", "MUSICROOM\tequ 14225",
                                        "PLAYERORG\tequ 49152"}));
    EXPECT_EQ(musicPlace::reportLines(p),
              (std::vector<std::string>{
                  "Music lives\t\t: 25500 (the fixed layout, which the game leaves alone)",
                  "Music plays on\t\t: 48K with an AY, 128K, +2, +2A/+3"}));
  }
}

TEST(MusicPlace, AGameWithItsOwnHandlerLeavesTheVectorTablesPlaceToItself) {
  const Placement p = musicPlace::place(loadsAt(48640, 49100), exampleNeeds(5000, false));
  ASSERT_EQ(p.where, Where::fixedLayout) << p.why;
  EXPECT_EQ(p.table, 0);
}

// A game over 25124-53153: the entries go below it, into what the loader leaves when it
// clears below the game; the player and the songs into a spare bank on a 128K; a 48K has
// no room at 49152 for the player.
TEST(MusicPlace, AGameOverTheTopSixteenKilobytesSendsTheMusicToASpareBank) {
  MusicNeeds needs = exampleNeeds(14225, false);
  needs.loaderTop = 24200;
  const Placement p = musicPlace::place(loadsAt(25124, 53153), needs);
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 24200);
  ASSERT_TRUE(p.on128.found);
  EXPECT_EQ(p.on128.bank, 6);
  EXPECT_EQ(p.on128.songs, 51310);
  EXPECT_EQ(p.on128.songRoom, 14225);
  EXPECT_FALSE(p.on48.found);
  EXPECT_EQ(musicPlace::reportLines(p),
            (std::vector<std::string>{
                "Music lives\t\t: 24200 (the first gap below 49152 the game leaves)",
                "Music player\t\t: bank 6, player 49152, songs 51310 (up to 14225 bytes): "
                "bank 6, which the game never pages in",
                "Music plays on\t\t: 128K, +2, +2A/+3 (a 48K has no bank 6: the game runs there "
                "without music)"}));
  EXPECT_EQ(musicPlace::placeIncludeLines(p)[3], "MUSICBANK\tequ 6");
}

TEST(MusicPlace, ABankTheGamePagesInOrFillsIsNotTheMusics) {
  GameUse game = loadsAt(25124, 53153);
  game.banksPaged.set(6);
  game.used[4].set(100);
  MusicNeeds needs = exampleNeeds(2000, false);
  needs.loaderTop = 24200;
  EXPECT_EQ(musicPlace::place(game, needs).on128.bank, 3);
  for (int bank : {3, 1, 7}) game.banksPaged.set(static_cast<size_t>(bank));
  const Placement p = musicPlace::place(game, needs);
  EXPECT_FALSE(p.on128.found);
  EXPECT_EQ(p.on128.why, "the game pages in or fills every RAM bank");
  EXPECT_EQ(p.where, Where::none);
  EXPECT_EQ(musicPlace::reportLines(p),
            (std::vector<std::string>{"Music lives\t\t: nowhere: the game leaves no room for the "
                                      "player and the songs"}));
}

// A game over 25500-40000 and 60000-65535: on a 48K the player keeps 49152 and the songs
// take the gap after it; their room is that gap.
TEST(MusicPlace, OnA48KTheSongsGoWhereTheGapIs) {
  GameUse game = loadsAt(25500, 40000);
  const GameUse top = loadsAt(60000, 65535);
  game.used[0] |= top.used[0];
  const Placement p = musicPlace::place(game, exampleNeeds(6000, true));
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 40001);
  EXPECT_EQ(p.table, 48640);
  ASSERT_TRUE(p.on48.found);
  EXPECT_EQ(p.on48.songs, 51310);
  EXPECT_EQ(p.on48.songRoom, 60000 - 51310);
  EXPECT_EQ(p.on128.bank, 6);
  // The gap in the game's own 48K serves every model: the player sources get that one.
  EXPECT_EQ(musicPlace::placeIncludeLines(p)[3], "MUSICBANK\tequ 0");
  EXPECT_EQ(musicPlace::placeIncludeLines(p)[5], "MUSICROOM\tequ 8690");
}

// A game over 25124-53153 with its own vector table at D000h and handler at D1D1h: a player
// that moves goes to the first page above them, and the songs after it, so that a 48K plays
// too; the music code's block stays clear of both. A player that cannot move leaves the 48K
// without music.
TEST(MusicPlace, OnA48KAPlayerThatMovesGoesWhereTheGapIs) {
  const GameUse game = withItsHandlerAtD1D1(loadsAt(25124, 53153));
  MusicNeeds needs = exampleNeeds(3000, false);
  needs.loaderTop = 24200;
  needs.playerMoves = true;
  needs.codeBlockBytes = 6000;
  const Placement p = musicPlace::place(game, needs);
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 24200);
  ASSERT_TRUE(p.on48.found) << p.on48.why;
  EXPECT_EQ(p.on48.player, 0xD200);
  EXPECT_EQ(p.on48.songs, 0xD200 + 2158);
  EXPECT_EQ(p.on48.songRoom, 65535 - (0xD200 + 2158));
  const std::vector<std::string> lines = musicPlace::placeIncludeLines(p);
  EXPECT_EQ(lines[3], "MUSICBANK\tequ 0");
  EXPECT_EQ(lines[6], "PLAYERORG\tequ 53760");
  EXPECT_EQ(musicPlace::reportLines(p)[1],
            "Music player\t\t: player 53760, songs 55918 (up to 9617 bytes): the gap the game "
            "leaves");
  EXPECT_EQ(musicPlace::reportLines(p)[2], "Music plays on\t\t: 48K with an AY, 128K, +2, +2A/+3");

  // Room for the player and the songs only over the block: below it, from the highest page.
  GameUse low = loadsAt(40000, 65535);
  needs.codeBlockBytes = 8000;
  const Placement below = musicPlace::place(low, needs);
  ASSERT_TRUE(below.on48.found) << below.on48.why;
  EXPECT_EQ(below.musicCode, 25500);
  EXPECT_EQ(below.on48.player, 0x8800) << "the highest page whose player and songs end below 40000";
  EXPECT_GE(below.on48.player, 25500 + 8000);

  needs.playerMoves = false;
  const Placement fixedPlayer = musicPlace::place(game, needs);
  EXPECT_FALSE(fixedPlayer.on48.found);
  EXPECT_EQ(fixedPlayer.on48.why, "the game uses 49152 up, where the player must lie");
}

// With the music playing while the image loads, the music code's tape loader runs in the 512
// bytes below a vector table and in the table. The music's own table keeps its place and the
// player and the songs go elsewhere; a game that keeps its own handler has no table after the
// load, and the loader's room then goes where the music's parts leave it, over the game's bytes
// if need be (they come back after the load).
TEST(MusicPlace, WhileTheImageLoadsTheTapeLoadersRoomIsNotTheMusics) {
  GameUse game = loadsAt(26000, 0xA000);
  game.used[0] |= loadsAt(0xC000, 0xFFFF).used[0];
  struct Case {
    bool ownTable;
    int playerWithoutRoom;  // the highest page that fits, below the table when there is one
    int player;
    int table, tableJump, loaderTable, loaderTableJump;
  };
  const Case cases[] = {{true, 0xB100, 0xAF00, 0xBE00, 0xBFBF, 0, 0},
                        {false, 0xB300, 0xB300, 0, 0, 0xB100, 0xBFBF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownTable ? "the music's handler" : "the game's own handler");
    MusicNeeds needs = exampleNeeds(1000, c.ownTable);
    needs.playerMoves = true;
    needs.codeBlockBytes = 4000;
    ASSERT_EQ(musicPlace::place(game, needs).on48.player, c.playerWithoutRoom);
    needs.tapeLoaderRoom = true;
    const Placement p = musicPlace::place(game, needs);
    ASSERT_EQ(p.where, Where::moved) << p.why;
    ASSERT_TRUE(p.on48.found) << p.on48.why;
    EXPECT_EQ(p.on48.player, c.player);
    EXPECT_EQ(p.table, c.table);
    EXPECT_EQ(p.tableJump, c.tableJump);
    EXPECT_EQ(p.loaderTable, c.loaderTable);
    EXPECT_EQ(p.loaderTableJump, c.loaderTableJump);
    const int room = (c.table ? c.table : c.loaderTable) - musicPlace::tapeLoaderBytes;
    EXPECT_TRUE(p.on48.player >= room + 512 + 257 || p.on48.player + 2158 + 1000 <= room);
    const std::vector<std::string> lines = musicPlace::placeIncludeLines(p);
    EXPECT_EQ(lines[1], "MUSICTABLE\tequ " + std::to_string(room + musicPlace::tapeLoaderBytes));
  }

  // The player at 49152 and the songs in the gap below: the loader keeps the fixed place.
  GameUse apart = loadsAt(26000, 0xA000);
  apart.used[0] |= loadsAt(0xC000 + 2158, 0xFFFF).used[0];
  MusicNeeds apartNeeds = exampleNeeds(1000, false);
  apartNeeds.codeBlockBytes = 4000;
  apartNeeds.tapeLoaderRoom = true;
  const Placement split = musicPlace::place(apart, apartNeeds);
  ASSERT_EQ(split.where, Where::moved) << split.why;
  EXPECT_EQ(split.on48.player, 0xC000);
  EXPECT_EQ(split.on48.songs, 0xA001);
  EXPECT_EQ(split.loaderTable, 0xBE00);

  // The only gap for the entries is the fixed table's loader room: the music's own table
  // cannot go there, the loader alone goes lower.
  GameUse full = loadsAt(24000, 0xBBFF);
  full.used[0] |= loadsAt(0xC000, 0xFFFF).used[0];
  MusicNeeds needs = exampleNeeds(1000, false);
  needs.tapeLoaderRoom = true;
  const Placement own = musicPlace::place(full, needs);
  ASSERT_EQ(own.where, Where::moved) << own.why;
  EXPECT_EQ(own.musicCode, 0xBC00);
  EXPECT_EQ(own.loaderTable, 0xB900) << "below the BASIC loader's stack under the entries";
  needs.ownTable = true;
  const Placement p = musicPlace::place(full, needs);
  EXPECT_EQ(p.where, Where::none);
  EXPECT_EQ(p.why, "no room in 32768-49151 for the interrupt vector table (257 bytes from a "
                   "256-byte boundary)");
}

// A game over 24400-53153 with its handler's table and JP above it leaves no gap below 49152
// for the entries: a game that never pages gets them above, with the player and the songs
// clear of the music code's block, and no 128K bank (it would page them out).
TEST(MusicPlace, WithNoRoomBelow49152TheEntriesGoAboveAGameThatNeverPages) {
  const GameUse game = withItsHandlerAtD1D1(loadsAt(24400, 53153));
  MusicNeeds needs = exampleNeeds(3000, false);
  needs.residentBytes = 832;
  needs.loaderTop = 24200;
  needs.playerMoves = true;
  needs.codeBlockBytes = 6000;
  needs.codeMayLieHigh = true;
  const Placement p = musicPlace::place(game, needs);
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 0xD1F3);
  EXPECT_FALSE(p.on128.found);
  ASSERT_TRUE(p.on48.found) << p.on48.why;
  EXPECT_EQ(p.on48.player, 0xEA00) << "the first page clear of the block at D1F3h-E942h";
  EXPECT_EQ(musicPlace::reportLines(p),
            (std::vector<std::string>{
                "Music lives\t\t: 53747 (the first gap the game leaves: none below 49152 holds it)",
                "Music player\t\t: player 59904, songs 62062 (up to 3473 bytes): the gap the game "
                "leaves",
                "Music plays on\t\t: 48K with an AY, 128K, +2, +2A/+3"}));

  needs.codeMayLieHigh = false;
  const Placement low = musicPlace::place(game, needs);
  EXPECT_EQ(low.where, Where::none);
  EXPECT_EQ(low.why, "no gap of 832 bytes below 49152 for the music's entries");
}

// The finished tape's loader CLEARs right below the entries: until the music code takes over,
// BASIC's machine stack and the interrupts it serves live in the 256 bytes under them, where
// the game's bytes load only later. A game over 26956-47000 that leaves no gap below 49152 for
// the entries gets them from 49152 up, and neither the vector table nor its jump goes in
// 48896-49151: the fixed table's last byte and the fixed jump lie there.
TEST(MusicPlace, NothingOfTheMusicLiesOnTheLoadersStackBelowTheEntries) {
  MusicNeeds needs = exampleNeeds(1600, true);
  needs.residentBytes = 3481;
  needs.playerMoves = true;
  needs.codeBlockBytes = 7700;
  needs.codeMayLieHigh = true;
  const Placement p = musicPlace::place(loadsAt(26956, 47000), needs);
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 49152);
  EXPECT_EQ(p.table, 0xBD00);
  EXPECT_EQ(p.tableJump, 0xBEBE);
  ASSERT_TRUE(p.on48.found) << p.on48.why;
  EXPECT_GE(p.on48.player, 49152 + 7700);
}

// A game that pages RAM banks in as it runs, on a 128K: nothing of the music goes from 49152
// up, not even in the fixed layout or a spare bank; the player and the songs go below.
TEST(MusicPlace, AGameThatPagesAsItRunsKeepsTheMusicBelow49152) {
  MusicNeeds needs = exampleNeeds(3000, true);
  needs.playerMoves = true;
  needs.codeBlockBytes = 6000;
  needs.codeMayLieHigh = true;  // never taken for such a game, but even so
  needs.pagesAsItRuns = true;
  const Placement p = musicPlace::place(loadsAt(32768, 40000), needs);
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 25500);
  EXPECT_EQ(p.table, 48640);
  EXPECT_FALSE(p.on128.found);
  EXPECT_EQ(p.on128.why, "the game pages RAM banks in as it runs on a 128K");
  ASSERT_TRUE(p.on48.found) << p.on48.why;
  EXPECT_EQ(p.on48.player, 0xA900) << "the highest page whose player and songs end below the table";
  EXPECT_EQ(musicPlace::reportLines(p)[2], "Music plays on\t\t: 48K with an AY, 128K, +2, +2A/+3");

  const Placement full = musicPlace::place(loadsAt(32768, 48000), needs);
  EXPECT_EQ(full.where, Where::none);
  EXPECT_EQ(full.why, "the game leaves no room for the player and the songs below 49152, and it "
                      "pages RAM banks in as it runs on a 128K");
}

// The minimal form: a game over 25124-53153 and 53154-65535 that leaves 24868-25123 alone
// (the munchkin tapes' 256 bytes) gets the entries, the paging stub and the hooks there, the
// image's loader after them, and the music in bank 6 (its song routines first, its stack at
// the top); a 48K plays nothing. The loader's bytes must end below 49152, and without a spare
// bank there is no minimal form.
TEST(MusicPlace, TheMinimalFormPutsOnlyAStubInASmallGap) {
  GameUse game = loadsAt(24200, 24867);
  game.used[0] |= loadsAt(25124, 65535).used[0];
  game.used[2] |= loadsAt(25124, 65535).used[2];
  game.used[5] |= loadsAt(25124, 65535).used[5];
  MusicNeeds needs = exampleNeeds(3000, false);
  needs.residentBytes = 211;
  needs.loaderTop = 24200;
  needs.playerMoves = true;
  EXPECT_EQ(musicPlace::place(game, needs).where, Where::moved) << "211 bytes fit as they are";
  needs.residentBytes = 844;
  EXPECT_EQ(musicPlace::place(game, needs).where, Where::none);
  needs.residentBytes = 211;
  needs.stub = true;
  needs.loadingOnlyBytes = 2600;
  const Placement p = musicPlace::place(game, needs);
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_TRUE(p.stub);
  EXPECT_EQ(p.musicCode, 24868);
  ASSERT_TRUE(p.on128.found);
  EXPECT_EQ(p.on128.bank, 6);
  EXPECT_EQ(p.on128.songs, 51822);
  EXPECT_EQ(p.on128.songRoom, 65536 - 64 - 51822);
  EXPECT_FALSE(p.on48.found);
  EXPECT_EQ(musicPlace::placeIncludeLines(p).back(), "MUSICSTUB\tequ 1");
  EXPECT_EQ(musicPlace::reportLines(p),
            (std::vector<std::string>{
                "Music lives\t\t: 24868 (the hooks and a paging stub alone, in the first gap "
                "below 49152 the game leaves; the music itself lives in bank 6, which the game "
                "never pages in)",
                "Music player\t\t: bank 6, player 49152, songs 51822 (up to 13650 bytes): bank 6, "
                "which the game never pages in",
                "Music plays on\t\t: 128K, +2, +2A/+3 (a 48K has no bank 6: the game runs there "
                "without music)"}));

  // A run of one value in the game that holds the loader: it runs there, not after the stub.
  needs.runStart = 0x9000;
  for (const int length : {2600, 2599}) {
    needs.runLength = length;
    const Placement inRun = musicPlace::place(game, needs);
    ASSERT_EQ(inRun.where, Where::moved) << inRun.why;
    EXPECT_EQ(inRun.musicCode, 24868);
    EXPECT_EQ(inRun.loaderRun, length == 2600 ? 0x9000 : 0) << length;
    EXPECT_EQ(musicPlace::placeIncludeLines(inRun).back(),
              length == 2600 ? "IMAGERUNAT\tequ 36864" : "MUSICSTUB\tequ 1");
  }
  needs.runLength = 0;

  needs.loadingOnlyBytes = 0xC000 - 24868 - 210;
  EXPECT_EQ(musicPlace::place(game, needs).where, Where::none) << "the loader past 49151";
  needs.loadingOnlyBytes = 2600;
  needs.songBytes = 13651;
  EXPECT_EQ(musicPlace::place(game, needs).where, Where::none) << "songs over the bank's stack";
  needs.songBytes = 3000;
  for (int bank : {6, 4, 3, 1, 7}) game.banksPaged.set(static_cast<std::size_t>(bank));
  EXPECT_EQ(musicPlace::place(game, needs).where, Where::none) << "no spare bank";
}

// The minimal form with the music playing as the image loads: the loaders and their vector
// table run from the highest page of 8000h-BFFFh that holds them below 49152, clear of the
// music code's block and of VARM; the game's bytes there wait in the bank, below its stack,
// so that the songs have that much less room; a 48K is told the tape needs a 128K.
TEST(MusicPlace, TheMinimalFormWithTheMusicWhileLoadingRunsItsLoadersFromAPage) {
  GameUse game = loadsAt(24200, 24867);
  const GameUse over = loadsAt(25124, 65535);
  for (std::size_t bank : {0u, 2u, 5u}) game.used[bank] |= over.used[bank];
  MusicNeeds needs = exampleNeeds(3000, false);
  needs.residentBytes = 226;
  needs.loaderTop = 24200;
  needs.stub = true;
  needs.tapeLoaderRoom = true;
  needs.codeBlockBytes = 9000;
  struct Case {
    int loaderBytes;
    int varm;
    std::uint16_t page;  // 0: no room
  };
  const Case cases[] = {
      {3500, -1, 0xB200},      // the highest page whose bytes end below 49152
      {3500, 0xB210, 0xA400},  // and ending below VARM
      {0xC000 - 24868 - 9000 + 1, -1, 0},  // down into the music code's block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaderBytes);
    needs.loadingOnlyBytes = c.loaderBytes;
    needs.varm = c.varm;
    const Placement p = musicPlace::place(game, needs);
    if (c.page == 0) {
      EXPECT_EQ(p.where, Where::none);
      continue;
    }
    ASSERT_EQ(p.where, Where::moved) << p.why;
    EXPECT_EQ(p.musicCode, 24868);
    EXPECT_EQ(p.loaderRun, c.page);
    EXPECT_EQ(p.loaderTable, c.page);
    EXPECT_EQ(p.loaderTableJump, (c.page / 256 + 1) * 257);
    EXPECT_EQ(p.table, 0);
    EXPECT_EQ(p.on128.songRoom, 65536 - 64 - 51822 - c.loaderBytes);
    const std::vector<std::string> include = musicPlace::placeIncludeLines(p);
    const std::string table = "MUSICTABLE\tequ " + std::to_string(c.page);
    EXPECT_NE(std::find(include.begin(), include.end(), table), include.end());
    EXPECT_EQ(include.back(), "IMAGERUNAT\tequ " + std::to_string(c.page));
    EXPECT_EQ(musicPlace::reportLines(p).back(),
              "Music plays on\t\t: 128K, +2, +2A/+3 (a 48K has no bank 6 to keep the game's bytes "
              "in while the image loads: the tape stops there, saying that it needs a 128K)");
  }
  needs.loadingOnlyBytes = 3500;
  needs.varm = -1;
  needs.songBytes = 65536 - 64 - 51822 - 3500 + 1;
  EXPECT_EQ(musicPlace::place(game, needs).where, Where::none) << "songs over the game's bytes";
}

TEST(MusicPlace, TheVectorTableFindsAnotherPageInBank2) {
  const Placement p = musicPlace::place(loadsAt(44000, 49151), exampleNeeds(1000, true));
  ASSERT_EQ(p.where, Where::moved) << p.why;
  EXPECT_EQ(p.musicCode, 25500);
  EXPECT_EQ(p.table, 0xAA00) << "the highest page whose 257 bytes end below the game";
  EXPECT_EQ(p.tableJump % 257, 0);
  EXPECT_GE(p.tableJump, 0x8000);
  EXPECT_LT(p.tableJump + 3, 44000);
}

TEST(MusicPlace, NoRoomForTheEntriesIsSaid) {
  const Placement p = musicPlace::place(loadsAt(25500, 49151), exampleNeeds(1000, false));
  EXPECT_EQ(p.where, Where::none);
  EXPECT_EQ(p.why, "no gap of 184 bytes below 49152 for the music's entries");
}

}  // namespace
