#pragma once

#include "driver/build_state.h"

// Runs the ZX7 compressor once per song and reports each compressed size and the total.
void compressSongs(BuildState& state, int songCount);
