#pragma once

#include "core/build_state.h"
#include "core/song_numbers.h"

// Lists the songs in baseDir's bin folder, keeps their sizes in songSizes and checks the
// memory budget. Returns the number of songs (at least 1); otherwise ends the run.
int findSongs(BuildState& state);
