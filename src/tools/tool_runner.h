#pragma once

#include <string>
#include <vector>

#include "driver/build_state.h"

// Runs an outside tool with its standard output captured; in verbose mode echoes the
// command (for display only) and every output line. Reports nothing about how it went.
void runTool(BuildState& state, const std::string& toolPath,
             const std::vector<std::string>& arguments, const std::string& argumentText);
