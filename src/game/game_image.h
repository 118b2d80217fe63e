#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "spectrum/machine.h"

namespace game {

// Addresses as a 48K sees them (C000h-FFFFh: RAM bank 0), both ends included.
struct AddressRange {
  int first = 0;
  int last = 0;
};

// One piece of the image: a run of RAM that the music code loads as one headerless block and
// unpacks over itself. Its last `tail.size()` bytes come from the music code instead, so that
// the stream ends inside the part's own room.
struct ImagePart {
  int bank = -1;  // the RAM bank paged at C000h while it loads; -1 for a part below C000h
  std::uint16_t destination = 0;
  std::uint16_t length = 0;  // unpacked, tail included
  std::uint16_t loadAddress = 0;
  std::vector<std::uint8_t> stream;  // the ZX7 stream: the block's data on the tape
  std::vector<std::uint8_t> tail;
  // A short stream travels in the music code instead (no block, no tail) and unpacks from
  // there; loadAddress is then unused.
  bool inlineStream = false;
};

struct GameImage {
  std::vector<ImagePart> parts;  // in loading order: other banks, C000h, 8000h, 4000h last
  zx::MachineState machine;
  bool is128k = false;  // the image holds paged banks and needs a 128K
  std::vector<AddressRange> kept;
  std::size_t storedBytes() const;  // every stream and tail
};

// The image of `machine` (every RAM byte but the `kept` ranges; on a 128K image also every bank
// in `banksUsed` besides 5 and 2). Parts never cross a kept range or a 16 KB boundary.
GameImage buildImage(const zx::MachineState& machine, bool is128k, std::bitset<zx::ramBanks> banksUsed,
                     std::vector<AddressRange> kept);

// The lines of the generated include file "gameimage.asm" for the music code: the image's
// equates (GAMEIMAGE, IMAGE128K, IMAGEPC, IMAGESP, IMAGEAF ... IMAGEIY, IMAGEI, IMAGER, IMAGEIM,
// IMAGEIFF, IMAGEBORDER, IMAGE7FFD, IMAGE1FFD) and the label `imageparts`, a table of
// 12 bytes per part (bank or FFh, 1 for a stream in the music code, the stream's load
// address or label, its length, destination, tail address, tail length) closed by a byte
// 0FEh, followed by the tails and the streams that travel in the music code. Without an image (nullptr) it
// holds GAMEIMAGE 0 and an empty table.
std::vector<std::string> imageIncludeLines(const GameImage* image);

}  // namespace game
