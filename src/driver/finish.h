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

// Opens the finished tape (`name`, in baseDir) with the program associated with it, in
// baseDir, and waits for it. Where nothing can open it, only the launch line is printed.
void launchFinishedTape(BuildState& state, const std::string& name);

// The farewell lines and the closing pause; the console is left grey.
void signOff(BuildState& state);
