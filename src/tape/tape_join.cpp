#include "tape/tape_join.h"

void makeScreenTape(BuildState&) {}
void makeCodeTape(BuildState&) {}
void joinTapes(BuildState&) {}
