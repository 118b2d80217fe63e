#pragma once

#include "driver/build_state.h"

// Removes the intermediate files unless noCleanup is set.
void cleanUp(BuildState& state);

// Opens the finished tape with the program associated with it and waits for it.
void launchFinishedTape(BuildState& state);

// The farewell lines; the run then ends.
void signOff(BuildState& state);
