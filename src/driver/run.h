#pragma once

#include "core/build_state.h"

// The banner, the working folder, the stages in their order and the sign-off. Returns the
// exit code; every way the run ends comes back here.
int runBuild(BuildState& state);
