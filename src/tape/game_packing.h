#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tape/basic_loader.h"
#include "tape/game_memory.h"
#include "tape/game_tape.h"

// A game block as the loader's own code loads it, without its header: packed (a ZX7 stream
// that the loader unpacks to the block's address) or as the game's tape holds its data.
struct HeaderlessGameBlock {
  HeaderlessBlock load;
  std::vector<std::uint8_t> tapBlock;  // the whole TAP data block, length field to checksum
};

// The game's blocks for the loader's own code, in tape order. A block goes packed where the
// stream and the unpacker the loader carries for it are shorter than the block, its checksum
// passes, and the stream can load in place: from zx7::inPlaceOffset above the block's start,
// where the unpacking never writes over a stream byte still to be read and writes nothing
// outside the block; what of the stream lies past the block's end must lie below 65536,
// above the loader's workspace, on none of `kept`, not on VARM where `symbols` name it (the
// start-up has cleared it) and on no earlier block (already in place when this one loads).
// Every other block goes as it is. None when the game has no blocks.
std::vector<HeaderlessGameBlock> headerlessGameBlocks(const GameTape& game,
                                                      const std::vector<ProtectedRange>& kept,
                                                      const std::map<std::string, int>& symbols,
                                                      int loaderEnd);
