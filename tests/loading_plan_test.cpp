// --music-while-loading on the tool's side: which blocks the music code loads, the table the
// player sources get, the slots sized from the player's worst frame, and the finished tape.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "support/random_bytes.h"
#include "support/tape_fixtures.h"
#include "tape/loading_plan.h"
#include "tape/loading_slots.h"
#include "tape/tap_walk.h"
#include "zx7/zx7.h"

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
  EXPECT_TRUE(blocks[0].screen && blocks[0].packed);
  EXPECT_EQ(blocks[0].data, zx7::compress(screen));
  EXPECT_EQ(blocks[0].raw, screen);
  EXPECT_EQ(blocks[1].address, 32768);
  EXPECT_EQ(blocks[1].data, code);
  EXPECT_FALSE(blocks[1].screen || blocks[1].packed);
  EXPECT_EQ(blocks[2].address, 40000);
  EXPECT_EQ(blocks[2].data, more);
  const std::string packedLength = std::to_string(blocks[0].data.size());
  EXPECT_EQ(musicLoad::loadTableLines(blocks),
            (std::vector<std::string>{"LOADMUSIC\tequ 1", "SCREENLENGTH\tequ " + packedLength,
                                      "SCREENRAW\tequ 6912", "SCREENPACKED\tequ 1",
                                      "loadtable\tmacro", "\tdw 32768,4,0,0", "\tdw 40000,2,0,0", "\tendm"}));

  // Raw: the screen's own bytes, and the same lines but for its length and SCREENPACKED.
  const auto raw = musicLoad::loadedBlocks(screenTape, j.game, false);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0].data, screen);
  EXPECT_FALSE(raw[0].packed);
  EXPECT_EQ(musicLoad::loadTableLines(raw),
            (std::vector<std::string>{"LOADMUSIC\tequ 1", "SCREENLENGTH\tequ 6912",
                                      "SCREENRAW\tequ 6912", "SCREENPACKED\tequ 0",
                                      "loadtable\tmacro", "\tdw 32768,4,0,0", "\tdw 40000,2,0,0", "\tendm"}));

  // Without a screen the game's blocks alone.
  const auto none = musicLoad::loadedBlocks(std::nullopt, j.game);
  EXPECT_EQ(none.size(), 2u);
  EXPECT_EQ(musicLoad::loadTableLines(none)[1], "SCREENLENGTH\tequ 0");
}

// The packed screen goes raw where the music code gives it too little room, or no slot holds its
// unpacking; raw and absent screens stay as they are.
TEST(MusicLoad, APackedScreenWithoutRoomGoesRaw) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", Bytes{1, 2}, 32768));
  const Bytes screen(6912, 0x5A);
  const auto blocks = musicLoad::loadedBlocks(codeBlocks("screen", screen, 16384), j.game);
  const int length = static_cast<int>(blocks[0].data.size());
  struct Case {
    std::map<std::string, int> symbols;
    bool fits;
    bool goesRaw;
  };
  const Case cases[] = {
      {{{"SCREENROOM", length}}, true, false},
      {{{"SCREENROOM", length - 1}}, true, true},
      {{{"SCREENROOM", -100}}, true, true},
      {{}, true, true},
      {{{"SCREENROOM", 20000}}, false, true},
  };
  for (const Case& c : cases) {
    const auto raw = musicLoad::withoutRoomToUnpack(blocks, c.symbols, {}, c.fits);
    ASSERT_EQ(raw.has_value(), c.goesRaw);
    if (!raw) continue;
    ASSERT_EQ(raw->size(), 2u);
    EXPECT_EQ((*raw)[0].data, screen);
    EXPECT_FALSE((*raw)[0].packed);
    EXPECT_EQ((*raw)[1].data, blocks[1].data);
  }
  const auto already = musicLoad::loadedBlocks(codeBlocks("screen", screen, 16384), j.game, false);
  EXPECT_FALSE(musicLoad::withoutRoomToUnpack(already, {}, {}, false));
  EXPECT_FALSE(musicLoad::withoutRoomToUnpack(musicLoad::loadedBlocks(std::nullopt, j.game), {}, {}, false));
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

// The packed screen's slots hold a frame and the player's unpacking together; a player that
// declares no unpacking, or one no slot holds, sends the screen raw.
TEST(MusicLoad, ThePackedScreensSlotsHoldAFrameAndItsUnpacking) {
  struct Case {
    std::map<std::string, int> symbols;
    int ones;             // -1: the run ends
  };
  const Case cases[] = {
      {{{"MUSICFRAMET", 10000}, {"SCREENSTEPT", 6600}, {"SCREENSPAN", slots::span(6)}}, 6},
      {{{"MUSICFRAMET", 10000}, {"SCREENSTEPT", 6700}, {"SCREENSPAN", slots::span(7)}}, 7},
      {{{"MUSICFRAMET", 10000}, {"SCREENSTEPT", 3000}, {"SCREENSPAN", slots::span(5)}}, 5},
      {{{"MUSICFRAMET", 10000}}, 0},
      {{{"SCREENSTEPT", 6000}, {"SCREENSPAN", slots::span(6)}}, 0},
      {{{"MUSICFRAMET", 10000}, {"SCREENSTEPT", 20000}, {"SCREENSPAN", slots::span(8)}}, 0},
      {{{"MUSICFRAMET", 10000}, {"SCREENSTEPT", 6000}, {"SCREENSPAN", slots::span(5)}}, -1},
      {{{"MUSICFRAMET", 10000}, {"SCREENSTEPT", 6000}}, -1},
  };
  for (const Case& c : cases) {
    TapState t;
    if (c.ones >= 0) {
      EXPECT_EQ(musicLoad::screenSlotOnes(t.state, c.symbols), c.ones);
      EXPECT_EQ(t.console.transcript(), "");
    } else {
      EXPECT_THROW(musicLoad::screenSlotOnes(t.state, c.symbols), RunEnded);
      EXPECT_NE(t.console.transcript().find("counts the packed screen's slots with SCREENSPAN"),
                std::string::npos);
    }
  }

  // On the tape the packed blocks have slots of their size, the others of theirs.
  JoinState j;
  const Bytes code = randomBytes(3000, 11);
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", code, 32768));
  Bytes screen(6912, 0);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7 + i / 97);
  const auto blocks = musicLoad::loadedBlocks(codeBlocks("screen", screen, 16384), j.game);
  ASSERT_TRUE(blocks[0].packed);
  ASSERT_FALSE(blocks[1].packed) << "a block that packs too little goes as it stands";
  TapState t;
  const Bytes tape = musicLoad::slottedTape(t.state, blocks, 4, 6);
  const tap::TapeWalk walk = tap::walkTape(tape);
  ASSERT_EQ(walk.blocks.size(), 2u);
  const auto read = [&](size_t block, int ones, const Bytes& data) {
    const tap::TapeBlock& b = walk.blocks[block];
    const std::span<const uint8_t> bytes = std::span(tape).subspan(b.offset + 2, b.length);
    const Bytes got = slots::unslottedBlock(bytes, ones, data.size());
    return got.size() == data.size() + 2 && Bytes(got.begin() + 1, got.end() - 1) == data;
  };
  EXPECT_TRUE(read(0, 6, blocks[0].data));
  EXPECT_FALSE(read(0, 4, blocks[0].data));
  EXPECT_TRUE(read(1, 4, code));
  EXPECT_FALSE(read(1, 6, code));
}

// A packed game block unpacks as it loads, its slots as long as the screen's, but for the last
// block, which unpacks once it has loaded (no pilot after it to catch): its slots hold a frame.
TEST(MusicLoad, ThePackedLastBlockHasTheFramesSlotsAndUnpacksAfterIt) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("A", Bytes(3000, 0x47), 32768) +
             codeBlocks("B", Bytes(3000, 0x52), 40000));
  const auto blocks = musicLoad::loadedBlocks(std::nullopt, j.game);
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_TRUE(blocks[0].packed && blocks[1].packed);
  TapState t;
  const Bytes tape = musicLoad::slottedTape(t.state, blocks, 4, 6);
  const tap::TapeWalk walk = tap::walkTape(tape);
  ASSERT_EQ(walk.blocks.size(), 2u);
  const auto reads = [&](size_t block, int ones) {
    const tap::TapeBlock& b = walk.blocks[block];
    const std::span<const uint8_t> bytes = std::span(tape).subspan(b.offset + 2, b.length);
    const Bytes got = slots::unslottedBlock(bytes, ones, blocks[block].data.size());
    return got.size() == blocks[block].data.size() + 2 &&
           Bytes(got.begin() + 1, got.end() - 1) == blocks[block].data;
  };
  EXPECT_TRUE(reads(0, 6));
  EXPECT_FALSE(reads(0, 4));
  EXPECT_TRUE(reads(1, 4));
  EXPECT_FALSE(reads(1, 6));
}

// A game block that packs goes as a stream that loads in place above its start, and goes as it
// stands when too short, packing too little, or where its stream's tail would lie on an earlier
// block or on what the music keeps.
TEST(MusicLoad, AGameBlockThatPacksIsUnpackedToItsPlaceAsItLoads) {
  const Bytes code(3000, 0x47);
  struct Case {
    std::string name;
    Bytes tape;
    bool packed;  // the last block
  };
  const Bytes noise = randomBytes(3000, 11);
  const Case cases[] = {
      {"packs", codeBlocks("C", code, 32768), true},
      {"too short", codeBlocks("C", Bytes(63, 0), 32768), false},
      {"packs too little", codeBlocks("C", noise, 32768), false},
      {"its tail on an earlier block", codeBlocks("E", Bytes(10, 1), 35768) + codeBlocks("C", code, 32768), false},
      {"its tail past 65535", codeBlocks("C", code, 65536 - 3000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JoinState j;
    j.readGame(programBlocks("GAME", 47) + c.tape);
    const auto blocks = musicLoad::loadedBlocks(std::nullopt, j.game);
    const musicLoad::LoadedBlock& last = blocks.back();
    ASSERT_EQ(last.packed, c.packed);
    if (!c.packed) continue;
    const GameBlock& block = j.game.blocks.back();
    EXPECT_EQ(last.unpackTo, block.start);
    EXPECT_EQ(last.data, zx7::compress(last.raw));
    EXPECT_EQ(last.address, block.start + static_cast<int>(zx7::inPlaceOffset(last.data)));
    EXPECT_EQ(musicLoad::loadTableLines(blocks)[5],
              "\tdw " + std::to_string(last.address) + "," + std::to_string(last.data.size()) +
                  ",32768,3000");
    // Its stream's tail on what the music keeps, and it goes as it stands.
    const int tail = last.address + static_cast<int>(last.data.size()) - 1;
    EXPECT_FALSE(musicLoad::withoutRoomToUnpack(blocks, {}, {{tail + 1, tail + 9, "x"}}, true));
    const auto raw = musicLoad::withoutRoomToUnpack(blocks, {}, {{tail, tail, "x"}}, true);
    ASSERT_TRUE(raw);
    EXPECT_FALSE(raw->back().packed);
    EXPECT_EQ(raw->back().address, 32768);
    EXPECT_EQ(raw->back().data, code);
    // VARM likewise, which the start-up has cleared; within the block the game's own bytes
    // go there.
    const auto varm = [&](int address) {
      return musicLoad::withoutRoomToUnpack(blocks, {{"VARM", address}}, {}, true).has_value();
    };
    EXPECT_TRUE(varm(tail));
    EXPECT_FALSE(varm(tail + 1));
    EXPECT_FALSE(varm(block.start + block.length - 1));
  }
}

TEST(MusicLoad, TheFinishedTapeIsLoaderMusicCodeAndTheSlottedBlocks) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", Bytes(2000, 0x33), 32768));
  const auto blocks = musicLoad::loadedBlocks(std::nullopt, j.game);
  OwnTapes own = JoinState::ownTapes(true);
  own.musicLoaded = musicLoad::slottedTape(j.state, blocks, 4, 5);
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
  const std::vector<musicLoad::LoadedBlock> blocks = {{16384, Bytes(49152, 0xFF), false, false, {}}};
  EXPECT_THROW(musicLoad::slottedTape(t.state, blocks, slots::mostOnes, slots::mostOnes), RunEnded);
  EXPECT_NE(t.console.transcript().find("is too long for a tape block"), std::string::npos);
}

}  // namespace
