#pragma once

#include <string>
#include <vector>

#include "driver/build_state.h"

// Runs an outside tool in the current directory (the asm folder) with `arguments` as its
// argument vector, its standard output captured and its standard error and input shared.
// Returns once the tool has ended and its output is read. In verbose mode it first ends the
// open report line and shows the tool path, one space and `argumentText` (for display only,
// never interpreted), then every output line. It reports nothing about how the tool fared:
// a tool that is missing or fails shows up later as a missing product.
void runTool(BuildState& state, const std::string& toolPath,
             const std::vector<std::string>& arguments, const std::string& argumentText);

// `path` in double quotes, as the verbose echo shows a path argument.
std::string quoted(const std::string& path);
