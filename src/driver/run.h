#pragma once

#include "core/build_state.h"

// The banner, the working folder, the stages in their order and the sign-off; or, when the
// parameters ask for the usage text or the version or hold an unknown option, only that
// answer, before the banner and with nothing written. Returns the exit code; every way the
// run ends comes back here.
int runBuild(BuildState& state);
