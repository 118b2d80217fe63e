#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/build_state.h"
#include "tape/game_memory.h"
#include "tape/game_tape.h"

// --music-while-loading: the BASIC loader loads the music code alone, and the music code
// loads the rest itself with its own tape loader, a frame of the song at every slot of the
// blocks' bits (tape/loading_slots.h).
namespace musicLoad {

// One block the music code loads: where to, and its bytes. The loading screen's block comes
// first, marked `screen`. `packed` when its bytes are a ZX7 stream, which the music code
// unpacks as the block loads into `raw`'s bytes: the screen into the display, a game block to
// `unpackTo`, its stream loading in place above it.
struct LoadedBlock {
  int address = 0;
  std::vector<std::uint8_t> data;
  bool screen = false;
  bool packed = false;
  std::vector<std::uint8_t> raw;
  int unpackTo = 0;
};

// The loading screen (screen.scr's CODE tape, else the game's own screen) into the display,
// packed when `packScreen` and that is shorter, then the game's blocks, in tape order, each
// packed when `packGame`, its stream an eighth shorter at least (the slots that hold the
// unpacking cost the rest), and the stream can load in place: from zx7::inPlaceOffset above
// the block's start, where the unpacking never overtakes it, below 65536 and on no earlier
// block.
std::vector<LoadedBlock> loadedBlocks(const std::optional<std::vector<std::uint8_t>>& screenTape,
                                      const GameTape& game, bool packScreen = true,
                                      bool packGame = true);

// The lines gamestart.asm adds for the music code: LOADMUSIC, the screen's SCREENLENGTH (0:
// none), SCREENRAW and SCREENPACKED, and the macro `loadtable` of "dw address,length,
// unpackTo,unpacked length" lines for the other blocks (0,0 for one as it stands).
std::vector<std::string> loadTableLines(const std::vector<LoadedBlock>& blocks);

// The blocks with those sent as they stand that cannot be unpacked as they load: all the
// packed ones when `fits` is false (no slot holds the unpacking), the screen when its stream
// is longer than the room SCREENROOM that the music code's assembly gives it, a game block
// when what of its stream lies past the block's end lies on one of `kept` or on VARM. Nothing when
// the blocks may stay as they are.
std::optional<std::vector<LoadedBlock>> withoutRoomToUnpack(
    const std::vector<LoadedBlock>& blocks, const std::map<std::string, int>& symbols,
    const std::vector<ProtectedRange>& kept, bool fits);

// The slot size for the player: from its worst frame MUSICFRAMET in the symbol table, as
// slots::onesFor sizes it. Ends the run when the player declares none, when no slot holds
// its frame, or when its loader's LOADSPAN counts other slots than these.
int slotOnes(BuildState& state, const std::map<std::string, int>& symbols);

// The slot size for the packed screen's block, whose slots hold a frame and the player's
// SCREENSTEPT of unpacking: 0 when the player declares none or no slot holds both. Ends the
// run when its SCREENSPAN counts other slots than these.
int screenSlotOnes(BuildState& state, const std::map<std::string, int>& symbols);

// The blocks as standard data blocks with slots, one TAP block each (length first): slots of
// `screenOnes` in a packed block that the music code unpacks as it loads, of `ones` in the
// others. A packed game block that comes last unpacks once it has loaded (no pilot after it to
// catch): its slots hold the frame alone. Ends the run when a block
// with its slots is longer than a TAP block can be.
std::vector<std::uint8_t> slottedTape(BuildState& state, const std::vector<LoadedBlock>& blocks,
                                      int ones, int screenOnes);

}  // namespace musicLoad
