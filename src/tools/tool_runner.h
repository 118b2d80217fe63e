#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// The outside tool `name` ("zx7", "pasmo") as platform::findTool finds it; ends the run with
// "ERROR!! Could not find NAME: looked in ..." when it is nowhere.
std::string requireTool(BuildState& state, const std::string& name);

// Runs an outside tool in the current directory (the asm folder) with `arguments` as its
// argument vector, its standard output captured and its standard error shared. Returns once
// the tool has ended well and its output is read. In verbose mode it first ends the open
// report line and shows the tool path, one space and argumentText(arguments), then every
// output line. A tool that cannot be started, exits non-zero or is killed ends the run: its
// output is shown (in normal mode too), then an error line with its name and status.
void runTool(BuildState& state, const std::string& toolPath,
             const std::vector<std::string>& arguments);

// The arguments as one text, separated by spaces: an option ("-v", "--err") as it is, any
// other argument (a path) in double quotes. The verbose echo shows it, and Windows runs it
// as the command line after the tool's path.
std::string argumentText(const std::vector<std::string>& arguments);
