#pragma once

#include "core/build_state.h"

inline constexpr int musicAreaStart = 51310;
inline constexpr int memoryTop = 65535;

// Lists the songs in baseDir's bin folder, keeps their sizes in songSizes and checks the
// memory budget. Returns the number of songs (at least 1); otherwise ends the run.
int findSongs(BuildState& state);
