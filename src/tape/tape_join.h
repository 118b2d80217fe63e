#pragma once

#include "driver/build_state.h"

// Wraps "screen.scr" into "screen.tap" and sets screenPresent, or does nothing.
void makeScreenTape(BuildState& state);

// Wraps "cadenzor.bin" into "cadenzor.tap"; ends the run when there is no code.
void makeCodeTape(BuildState& state);

// Joins loader, screen, music code and game into the finished tape named after the game.
void joinTapes(BuildState& state);
