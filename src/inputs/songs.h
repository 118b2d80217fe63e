#pragma once

#include <cstdint>
#include <vector>

#include "core/build_state.h"
#include "inputs/song_budget.h"

// Lists the songs in baseDir's bin folder and checks the song budget. Returns their sizes in
// bytes, song 1 first (one song at least); otherwise ends the run.
std::vector<std::int64_t> findSongs(BuildState& state);
