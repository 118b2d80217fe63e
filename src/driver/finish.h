#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// The intermediate files a run leaves, as full paths, in the order they are removed: the
// six generated include files, then the tapes and the code in baseDir. The compressed songs
// and the finished tape are not among them.
std::vector<std::string> cleanUpList(const BuildState& state);

// Removes the intermediate files (read-only ones too) unless noCleanup is set; a missing
// file is passed over in silence.
void cleanUp(BuildState& state);

// Opens the finished tape (`path`, from baseDir) with the program associated with it, in
// baseDir, and waits for it. Where nothing can open it, only the launch line is printed.
// With noLaunch, nothing.
void launchFinishedTape(BuildState& state, const std::string& path);

// "Finished tape\t\t: " and the finished tape's path from baseDir (as -o gave it, or its
// name): the last report line before the sign-off, for scripts to read.
void reportFinishedTape(BuildState& state, const std::string& path);

// The farewell lines and the closing pause; the console is left grey.
void signOff(BuildState& state);
