#pragma once

#include <string>
#include <vector>

// The text --help prints, line by line: the options, what the working folder holds and the
// exit codes, with the paths and tools of the platform in use.
std::vector<std::string> usageText();
