#pragma once

#include "core/build_state.h"

// Reads the game tape at gameTapePath as blocks (not in basic mode): drops the game's own
// BASIC loader (a PROGRAM header and its data at the start), takes its start address into
// gameStart, and every CODE header + data pair after it into gameBlocks, or into gameScreen
// when it is the game's own loading screen and there is no screen.scr. Prints one line per
// game block, the screen used and the start. Ends the run when the tape cannot be read, is
// damaged, or holds a block that the loader's LOAD "" CODE cannot load; only a regular
// file of at most 1 MiB (no Spectrum tape is larger) is read.
void readGameTape(BuildState& state);

// What readGameTape does once the tape's bytes are in gameTape.
void readGameBlocks(BuildState& state);
