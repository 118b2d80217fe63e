/*
 * Checks how a game's CODE blocks go onto a tape without headers: as a ZX7 stream where that is
 * shorter and does no harm, otherwise as the game's own data block. A GameTape is built from plain
 * start and data pairs, headerlessGameBlocks decides block by block, and the tests take the result
 * apart again, unpacking a stream to compare it with the data. A stream unpacks over itself, which
 * can leave its last bytes beyond the block's end, and many of the cases turn on what lies there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/random_bytes.h"
#include "support/tap_bytes.h"
#include "tape/game_packing.h"
#include "tape/tap_walk.h"
#include "zx7/zx7.h"

namespace {

// Packs to about a tenth: runs and a counting stretch, as a game's data holds them.
Bytes packable(std::size_t size) {
  Bytes data;
  // Stretches of 64 bytes take turns: bytes 0-63 are runs of seven equal values (0, 1, 2, then 0
  // again), and bytes 64-127 count from 64 to 127.
  for (std::size_t i = 0; i < size; ++i)
    data.push_back(static_cast<std::uint8_t>((i / 64) % 2 ? i % 256 : (i / 7) % 3));
  return data;
}

struct Block {
  int start;
  Bytes data;
};

// A game tape of CODE blocks, as the game tape's reader keeps them.
GameTape gameOf(const std::vector<Block>& blocks) {
  GameTape game;
  for (const Block& block : blocks) {
    const Bytes pair = codeBlocks("game", block.data, block.start);
    GameBlock kept;
    kept.start = block.start;
    kept.length = static_cast<int>(block.data.size());
    // Taken before the pair is appended, so that it points at this block's header; the size then
    // covers header and data block together.
    kept.offset = game.bytes.size();
    kept.size = pair.size();
    game.blocks.push_back(kept);
    game.bytes = game.bytes + pair;
  }
  return game;
}

Bytes dataBlockOf(const GameTape& game, std::size_t i) {
  // The 21 bytes skipped are the header block: a two-byte length, then flag, 17 header bytes and
  // checksum. What is left begins with the data block's own length.
  const auto bytes = game.blockBytes(game.blocks[i]).subspan(2 + 19);
  return Bytes(bytes.begin(), bytes.end());
}

// Most of it packs, and its last bytes, which do not, leave the stream's tail past its end.
Bytes withTail() { return packable(3000) + randomBytes(400, 7); }

struct PackingCase {
  const char* what;
  std::vector<Block> blocks;
  std::vector<ProtectedRange> kept;
  // Needs one entry for each of the blocks, in the same order, since the test indexes both with
  // one counter.
  std::vector<bool> packed;  // block by block
};

class GamePacking : public ::testing::TestWithParam<PackingCase> {};

TEST_P(GamePacking, PacksOnlyWhereShorterAndTheStreamLiesClearOfWhatStays) {
  const PackingCase& c = GetParam();
  const GameTape game = gameOf(c.blocks);
  const std::vector<HeaderlessGameBlock> loaded = headerlessGameBlocks(game, c.kept, {}, 24500);
  ASSERT_EQ(loaded.size(), c.blocks.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i + 1));
    const HeaderlessBlock& load = loaded[i].load;
    EXPECT_FALSE(load.call);
    if (!c.packed[i]) {
      EXPECT_EQ(load.address, c.blocks[i].start);
      EXPECT_EQ(load.length, static_cast<int>(c.blocks[i].data.size()));
      // -1 marks a block that loads straight to its place, with nothing to unpack.
      EXPECT_EQ(load.unpackTo, -1);
      EXPECT_EQ(loaded[i].tapBlock, dataBlockOf(game, i)) << "the game's own data block";
      continue;
    }
    const tap::TapeWalk walk = tap::walkTape(loaded[i].tapBlock);
    ASSERT_EQ(walk.blocks.size(), 1u);
    ASSERT_TRUE(walk.blocks[0].checksumPasses);
    const auto payload = walk.blocks[0].payload(loaded[i].tapBlock);
    const Bytes stream(payload.begin(), payload.end());
    EXPECT_EQ(load.unpackTo, c.blocks[i].start);
    EXPECT_EQ(load.length, static_cast<int>(stream.size()));
    EXPECT_LT(stream.size(), c.blocks[i].data.size());
    // The stream starts this far above its target so that unpacking from the bottom up does not
    // overwrite bytes still to be read.
    EXPECT_EQ(load.address, c.blocks[i].start + static_cast<int>(zx7::inPlaceOffset(stream)));
    EXPECT_LE(load.address + load.length, 65536);
    EXPECT_EQ(zx7::decompress(stream).bytes, c.blocks[i].data);
  }
}

// withTail() is 3400 bytes, so from 40000 the block ends at 43399 and only the stream's tail
// reaches 43400. A kept range or an earlier block there would be damaged; a later block loads
// after the unpacking and covers the tail. From 65536 - 3400 the block itself ends at 65535, which
// leaves no memory for a tail.
INSTANTIATE_TEST_SUITE_P(
    Blocks, GamePacking,
    ::testing::Values(
        PackingCase{"Packable", {{40000, packable(4000)}}, {}, {true}},
        PackingCase{"Noise", {{40000, randomBytes(4000, 1)}}, {}, {false}},
        PackingCase{"TooShortForTheUnpacker", {{40000, packable(40)}}, {}, {false}},
        PackingCase{"TailPastTheBlock", {{40000, withTail()}}, {}, {true}},
        PackingCase{"TailOnAKeptRange",
                    {{40000, withTail()}},
                    {{43400, 43500, "the unpacked songs"}},
                    {false}},
        PackingCase{"KeptRangeBelowTheTail",
                    {{40000, withTail()}},
                    {{30000, 39999, "the music code"}},
                    {true}},
        PackingCase{"TailOnAnEarlierBlock",
                    {{43400, packable(100)}, {40000, withTail()}},
                    {},
                    {false, false}},
        PackingCase{"TailOnALaterBlock",
                    {{40000, withTail()}, {43400, packable(3000)}},
                    {},
                    {true, true}},
        PackingCase{"TailPastTheEndOfMemory", {{65536 - 3400, withTail()}}, {}, {false}}),
    [](const ::testing::TestParamInfo<PackingCase>& info) { return std::string(info.param.what); });

// Without a tail, the case with a later block would still pass but prove nothing.
TEST(GamePacking, TheTestsTailLiesPastItsBlock) {
  const Bytes data = withTail();
  const Bytes stream = zx7::compress(data);
  EXPECT_GT(zx7::inPlaceOffset(stream) + stream.size(), data.size());
}

TEST(GamePacking, AStreamsTailOnVarmGoesAsItIs) {
  // The start-up has cleared VARM before the block loads; within the block the game's own
  // bytes go there.
  const GameTape game = gameOf({{40000, withTail()}});
  const Bytes stream = zx7::compress(withTail());
  const int end = 40000 + static_cast<int>(withTail().size());
  // The stream's final byte, hence the - 1, while end is the first address past the block, 43400.
  const int last = 40000 + static_cast<int>(zx7::inPlaceOffset(stream) + stream.size()) - 1;
  const auto packed = [&](int varm) {
    const std::vector<HeaderlessGameBlock> loaded =
        headerlessGameBlocks(game, {}, {{"VARM", varm}}, 24500);
    return loaded.at(0).load.unpackTo != -1;
  };
  EXPECT_FALSE(packed(end));
  EXPECT_FALSE(packed(last));
  EXPECT_TRUE(packed(last + 1));
  EXPECT_TRUE(packed(end - 1));
}

// The same block packs in the Packable case, so only the failed checksum holds it back. A stream
// would go out with a new checksum that passes, and the damage would no longer show on loading.
TEST(GamePacking, ABlockThatFailsItsChecksumGoesAsItIs) {
  GameTape game = gameOf({{40000, packable(4000)}});
  // The last byte is the data block's checksum, so the data itself stays as it was.
  game.bytes[game.bytes.size() - 1] ^= 0x55;
  game.blocks[0].checksumPasses = false;  // as the tape's reader finds it
  const std::vector<HeaderlessGameBlock> loaded = headerlessGameBlocks(game, {}, {}, 24500);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].load.unpackTo, -1);
  EXPECT_EQ(loaded[0].tapBlock, dataBlockOf(game, 0));
}

}  // namespace
