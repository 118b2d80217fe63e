#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/build_state.h"

// "variable.asm": VARM (varAddress) and BASICMODE (basicMode), then the report line naming
// the variable's letter. Ends the run when the file cannot be written.
void writeVariableAsm(BuildState& state);

// "musicsizes.asm": one "MUSLEN<n>" equate per song, from the songs' sizes. A file that
// cannot be written is an error line, and the run goes on.
void writeMusicSizesAsm(BuildState& state, const std::vector<std::int64_t>& songSizes);

// "gamestart.asm": GAMESTART, the address the game's own loader starts it at (`gameStart`;
// 0 when there is none, and always in basic mode), then `moreLines` (what the music code
// loads itself with --music-while-loading). Ends the run when the file cannot be written.
void writeGameStartAsm(BuildState& state, int gameStart,
                       const std::vector<std::string>& moreLines = {});
