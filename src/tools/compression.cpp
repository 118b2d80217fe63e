#include "tools/compression.h"

void compressSongs(BuildState&, int) {}
