#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// Runs an outside tool in the current directory (the asm folder) with `arguments` as its
// argument vector, its standard output captured and its standard error and input shared.
// Returns once the tool has ended and its output is read. In verbose mode it first ends the
// open report line and shows the tool path, one space and argumentText(arguments), then
// every output line. It reports nothing about how the tool fared: a tool that is missing or
// fails shows up later as a missing product.
void runTool(BuildState& state, const std::string& toolPath,
             const std::vector<std::string>& arguments);

// The arguments as one text, separated by spaces: an option ("-v", "--err") as it is, any
// other argument (a path) in double quotes. The verbose echo shows it, and Windows runs it
// as the command line after the tool's path.
std::string argumentText(const std::vector<std::string>& arguments);
