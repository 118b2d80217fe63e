#include "tools/tool_runner.h"

void runTool(BuildState&, const std::string&, const std::vector<std::string>&,
             const std::string&) {}
