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

// One block the music code loads: where to, and its bytes.
struct LoadedBlock {
  int address = 0;
  std::vector<std::uint8_t> data;
};

// The loading screen (screen.scr's CODE tape, else the game's own screen) straight into the
// display, then the game's blocks, in tape order.
std::vector<LoadedBlock> loadedBlocks(const std::optional<std::vector<std::uint8_t>>& screenTape,
                                      const GameTape& game);

// The lines gamestart.asm adds for the music code: LOADMUSIC, and the macro `loadtable` of
// "dw address,length" lines.
std::vector<std::string> loadTableLines(const std::vector<LoadedBlock>& blocks);

// The slot size for the player: from its worst frame MUSICFRAMET in the symbol table, as
// slots::onesFor sizes it. Ends the run when the player declares none, when no slot holds
// its frame, or when its loader's LOADSPAN counts other slots than these.
int slotOnes(BuildState& state, const std::map<std::string, int>& symbols);

// The blocks as standard data blocks with slots, one TAP block each (length first). Ends
// the run when a block with its slots is longer than a TAP block can be.
std::vector<std::uint8_t> slottedTape(BuildState& state, const std::vector<LoadedBlock>& blocks,
                                      int ones);

}  // namespace musicLoad
