#include "driver/finish.h"

void cleanUp(BuildState&) {}
void launchFinishedTape(BuildState&) {}
void signOff(BuildState&) {}
