#include "tape/basic_loader.h"

void readLoaderStatements(BuildState&) {}
int appendBasicLine(BuildState& state, int, const std::string&) { return state.basicLength; }
void buildLoader(BuildState&) {}
