#pragma once

#include "core/build_state.h"

// Compresses bin/music01.pt3 ... bin/musicNN.pt3 with zx7 into the same name plus ".zx7",
// after removing the compressed file of an earlier run, and reports each compressed size
// (-1 when there is no compressed file) and the total. Checks nothing else.
void compressSongs(BuildState& state, int songCount);
