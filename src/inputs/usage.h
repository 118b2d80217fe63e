#pragma once

#include <string>
#include <vector>

#include "inputs/options.h"

// The text --help prints, line by line: the options, what the working folder holds and the
// exit codes, with the paths and tools of the platform whose conventions are given.
std::vector<std::string> usageText(OptionConventions conventions = platformConventions());
