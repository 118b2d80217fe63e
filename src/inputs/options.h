#pragma once

#include "driver/build_state.h"

// Reads state.parameters, sets the option fields and writes "variable.asm"; ends the run
// when that file cannot be created.
void parseOptions(BuildState& state);
