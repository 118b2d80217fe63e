#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/build_state.h"
#include "tape/game_tape.h"

// --music-while-loading: the BASIC loader loads the music code alone, and the music code
// loads the rest itself with its own tape loader, a frame of the song at every slot of the
// blocks' bits (tape/loading_slots.h).
namespace musicLoad {

// One block the music code loads: where to, and its bytes. The loading screen's block comes
// first, marked `screen`; `packed` when its bytes are the screen's ZX7 stream, which the music
// code unpacks into the display as the block loads (into `raw`, the screen's bytes).
struct LoadedBlock {
  int address = 0;
  std::vector<std::uint8_t> data;
  bool screen = false;
  bool packed = false;
  std::vector<std::uint8_t> raw;
};

// The loading screen (screen.scr's CODE tape, else the game's own screen) into the display,
// packed when `packScreen` and that is shorter, then the game's blocks, in tape order.
std::vector<LoadedBlock> loadedBlocks(const std::optional<std::vector<std::uint8_t>>& screenTape,
                                      const GameTape& game, bool packScreen = true);

// The lines gamestart.asm adds for the music code: LOADMUSIC, the screen's SCREENLENGTH (0:
// none), SCREENRAW and SCREENPACKED, and the macro `loadtable` of "dw address,length" lines
// for the other blocks.
std::vector<std::string> loadTableLines(const std::vector<LoadedBlock>& blocks);

// The blocks with the screen sent raw instead, when it was packed and its stream is longer
// than the room SCREENROOM that the music code's assembly gives it, or `fits` is false (no slot
// holds the unpacking).
// Nothing when the blocks may stay as they are.
std::optional<std::vector<LoadedBlock>> withoutRoomForTheScreen(
    const std::vector<LoadedBlock>& blocks, const std::map<std::string, int>& symbols, bool fits);

// The slot size for the player: from its worst frame MUSICFRAMET in the symbol table, as
// slots::onesFor sizes it. Ends the run when the player declares none, when no slot holds
// its frame, or when its loader's LOADSPAN counts other slots than these.
int slotOnes(BuildState& state, const std::map<std::string, int>& symbols);

// The slot size for the packed screen's block, whose slots hold a frame and the player's
// SCREENSTEPT of unpacking: 0 when the player declares none or no slot holds both. Ends the
// run when its SCREENSPAN counts other slots than these.
int screenSlotOnes(BuildState& state, const std::map<std::string, int>& symbols);

// The blocks as standard data blocks with slots, one TAP block each (length first): slots of
// `screenOnes` in a packed screen's block, of `ones` in the others. Ends the run when a block
// with its slots is longer than a TAP block can be.
std::vector<std::uint8_t> slottedTape(BuildState& state, const std::vector<LoadedBlock>& blocks,
                                      int ones, int screenOnes);

}  // namespace musicLoad
