#pragma once

#include "driver/build_state.h"

// Assembles the player twice: a tape with its own loader, then the plain code
// "cadenzor.bin" that goes onto the finished tape.
void assemblePlayer(BuildState& state);
