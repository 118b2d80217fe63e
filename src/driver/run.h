#pragma once

#include <string>

#include "driver/build_state.h"

// Thrown by fatalExit and caught where the run is driven; carries nothing, the state says
// what happened.
struct RunEnded {};

// Prints the message light red, turns grey, pauses 2000 ms and ends the run (exit code 1).
[[noreturn]] void fatalExit(BuildState& state, const std::string& message);

// The last steps of fatalExit after the message: grey, 2000 ms pause, end of the run.
[[noreturn]] void endAfterError(BuildState& state);

// A non-fatal error line: light red, the message, grey; the run goes on but ends with 1.
void errorLine(BuildState& state, const std::string& message);

// The banner, the working folder, the stages in their order and the sign-off. Returns the
// exit code; every way the run ends comes back here.
int runBuild(BuildState& state);
