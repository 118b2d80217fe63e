// The three songs of the example working folder.
#pragma once

#include <vector>

#include "pt3_module.h"

namespace pt3gen {

// music01.pt3, music02.pt3 and music03.pt3, in that order.
std::vector<Module> exampleSongs();

}  // namespace pt3gen
