#pragma once

#include "core/build_state.h"

// Reads state.parameters and sets the option fields (basicMode, noCleanup, verbose,
// gameTapePath, varAddress); prints the basic mode notice.
void parseOptions(BuildState& state);
