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

// The byte at `address` (4000h-BFFFh) of `machine`, in bank 5 or 2 as a 48K sees them.
inline std::uint8_t byteBelowC000(const zx::MachineState& machine, int address) {
  return machine.banks[address < 0x8000 ? 5 : 2][address & 0x3FFF];
}

// One piece of the image: a run of RAM that the music code unpacks from a ZX7 stream. The
// stream comes in the image's shared block, or in a headerless block of its own loaded over
// the part's own room (in place), or in the music code when it is short. A part unpacked in
// place gets its last `tail.size()` bytes from the music code, so that the stream ends inside
// the part's own room.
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
  // The stream lies in the shared block, at loadAddress once that block has loaded.
  bool inShared = false;
  // The game's bytes where the music's tape loader lay while the image loaded: the part comes
  // last, from the music code, with interrupts off (the vector table may go under it).
  bool givenBack = false;
};

// Every tape block costs a pilot tone and a pause, so the streams travel together in one
// headerless block where they can: the shared block, loaded first at the end of one part's
// own room (above the music code, where BASIC is not), then unpacked part by part, that part
// last and in place. Parts whose streams do not fit there get blocks of their own.
struct GameImage {
  // In the music code's order. Every part that loads a block of its own comes first, the
  // parts below `sharedFrom` (BASIC's memory) last among them; then the parts whose streams
  // are already in memory, the part that holds the shared block last. So no block loads
  // after BASIC's memory is overwritten, and a failed load still returns to BASIC.
  std::vector<ImagePart> parts;
  zx::MachineState machine;
  bool is128k = false;  // the image holds paged banks and needs a 128K
  // Below this BASIC keeps its program and stack while the image loads (the music code).
  int sharedFrom = 0;
  std::vector<AddressRange> kept;
  std::uint16_t sharedAddress = 0;
  std::vector<std::uint8_t> shared;  // the shared block's data; empty: none
  // The shared block rides in the music code's own tape block, after its last byte, and the
  // finished tape's loader moves it to sharedAddress before the music code starts: a block
  // fewer on the tape.
  bool sharedAfterCode = false;
  // The game's bytes where the music's loader ran (below C000h), in a block of their own that
  // loads last, over that loader, as they are; empty: none.
  AddressRange lastLoad{0, -1};
  std::vector<std::uint8_t> last;
  // Those bytes wait instead in a RAM bank (at C000h from lastBankAt on), where a part of the
  // image puts them, and the last step copies them over the loader: no block of their own
  // (lastBank -1: not so).
  int lastBank = -1;
  std::uint16_t lastBankAt = 0;
  // Those bytes are all one value: the last step fills them in, and no block loads them.
  bool lastFills() const;
  std::size_t storedBytes() const;  // every stream and tail
  // The data of every headerless block the music code loads, in loading order (the shared
  // block but when it rides with the music code).
  std::vector<std::vector<std::uint8_t>> blocks() const;
};

// The image of `machine` (every RAM byte but the `kept` ranges; on a 128K image also every bank
// in `banksUsed` besides 5 and 2). Parts never cross a kept range or C000h. The shared block
// loads within 4000h-BFFFh at or above `sharedFrom`: below it BASIC keeps its program and
// stack while the image loads (the finished tape's loader CLEARs below the music code).
// `givenBack` (below C000h): ranges the music needs only while the image loads (its own tape
// loader); the other parts leave them out, and the game's bytes there (but for the kept ones)
// come last, in parts that travel in the music code. `lastLoad` (below C000h, clear of the kept
// ranges; last < first: none): the music's loader runs there, and the game's bytes there come
// in the last block, or, with `lastBank` (0-7), in a part unpacked into that bank at
// `lastBankAt` (C000h up), unless they are all one value.
GameImage buildImage(const zx::MachineState& machine, bool is128k, std::bitset<zx::ramBanks> banksUsed,
                     std::vector<AddressRange> kept, int sharedFrom,
                     const std::vector<AddressRange>& givenBack = {},
                     AddressRange lastLoad = {0, -1}, int lastBank = -1,
                     std::uint16_t lastBankAt = 0);

// The lines of the generated include file "gameimage.asm" for the music code: the image's equates
// (GAMEIMAGE, IMAGE128K, IMAGEPC, IMAGESP, IMAGEAF ... IMAGEIY, IMAGEI, IMAGER, IMAGEIM, IMAGEIFF,
// IMAGEBORDER, IMAGE7FFD, IMAGE1FFD; IMAGELASTSTART and IMAGELASTLENGTH with a last block, and
// IMAGEFILLVALUE when the last step fills it in instead, or IMAGELASTBANK and IMAGELASTFROM when it
// copies it from a bank; IMAGEBASICGONE 1 when a part's own block loads over BASIC's memory, the
// label `imagebasicgone` at that part's entry, or at the table's end) and the label `imageparts`, a
// table of 12 bytes per entry closed by a byte 0FEh: first, with a shared block, 0FDh, 0, its load
// address and length (and six zeros; where it rides with the music code, in place before the music
// code runs, an entry with nothing to do, 0FFh, 1 and ten zeros, so that the table keeps its
// length); then per part its bank or FFh, 1 for a stream already in memory (in the music code or
// the shared block; 2 for a given-back part's) else 0, the stream's address or label, its length,
// destination, tail address, tail length. The tails and the streams that travel in the music code
// follow. Without an image (nullptr) it holds GAMEIMAGE 0 and an empty table.
std::vector<std::string> imageIncludeLines(const GameImage* image);

}  // namespace game
