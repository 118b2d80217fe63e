#include "tools/assembly.h"

void assemblePlayer(BuildState&) {}
