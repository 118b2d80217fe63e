/*
 * Chooses, for each game block, between its data as the tape holds it and a ZX7 stream of it, and
 * returns the choices as TAP data blocks without headers. headerlessGameBlocks starts from the raw
 * form and replaces it when the packed one passes the tests; unpackerBytes supplies the cost that
 * a stream has to earn back.
 */
#include "tape/game_packing.h"

#include <algorithm>

#include "tape/tap_blocks.h"
#include "zx7/zx7.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int memoryEnd = 65536;

// A TAP data block (flag 0FFh) of `data`: a CODE tape's, its header left off.
Bytes dataBlock(std::span<const std::uint8_t> data) {
  const Bytes tape = tap::codeTape("", data, 0);
  return Bytes(tape.begin() + 2 + tap::headerBlockLength, tape.end());
}

// The bytes the loader's code spends on unpacking one block.
int unpackerBytes() {
  // Measured, not written down: the two shapes differ just in the unpack address, so the
  // difference in program length is what unpacking adds for one block.
  LoaderShape shape;
  shape.headerless = {{0, 1}};
  const int plain = loaderProgramLength(shape);
  shape.headerless = {{0, 1, false, 0}};
  return loaderProgramLength(shape) - plain;
}

}  // namespace

std::vector<HeaderlessGameBlock> headerlessGameBlocks(const GameTape& game,
                                                      const std::vector<ProtectedRange>& kept,
                                                      const std::map<std::string, int>& symbols,
                                                      int loaderEnd) {
  const int unpacker = unpackerBytes();
  const std::vector<ProtectedRange> clear = withVarm(kept, symbols);
  std::vector<HeaderlessGameBlock> blocks;
  for (std::size_t i = 0; i < game.blocks.size(); ++i) {
    const GameBlock& block = game.blocks[i];
    // The header block first, then the data block.
    const std::span<const std::uint8_t> data =
        game.blockBytes(block).subspan(2 + tap::headerBlockLength);
    HeaderlessGameBlock loaded{{block.start, block.length}, Bytes(data.begin(), data.end())};
    // A block that fails its checksum stays raw: dataBlock would give its stream a fresh checksum,
    // and the error would no longer show on loading.
    if (block.checksumPasses) {
      const Bytes stream = zx7::compress(game.blockData(block));
      const int size = static_cast<int>(stream.size());
      const int at = block.start + static_cast<int>(zx7::inPlaceOffset(stream));
      const int end = block.start + block.length;  // one past the block
      bool fits = size + unpacker < block.length && at + size <= memoryEnd;
      // A block of 1000 bytes at 30000 whose 700-byte stream loads at 30310 has a tail at
      // 31000-31009. The rest of the stream lies where the raw block would load anyway, so it
      // needs no test.
      if (fits && at + size > end) {
        // The stream's tail past the block.
        const int first = end;
        const int last = at + size - 1;
        fits = first >= loaderEnd;
        for (const ProtectedRange& range : clear)
          fits = fits && !rangesOverlap(first, last, range.first, range.last);
        for (std::size_t j = 0; j < i; ++j) {
          const GameBlock& earlier = game.blocks[j];
          fits = fits &&
                 !rangesOverlap(first, last, earlier.start, earlier.start + earlier.length - 1);
        }
      }
      if (fits) loaded = {{at, size, false, block.start}, dataBlock(stream)};
    }
    blocks.push_back(std::move(loaded));
  }
  return blocks;
}
