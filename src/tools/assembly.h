#pragma once

#include "core/build_state.h"

// Assembles baseDir's asm/cadenzor.asm with pasmo twice: into "cadenzorbas.tap" (a tape with
// its own loader) and into "cadenzor.bin", the plain code that goes onto the finished tape.
// Both products of an earlier run are removed first, so a failed assembly leaves no code
// behind. Prints one report line ("Done" whatever pasmo did) and checks nothing.
void assemblePlayer(BuildState& state);
