#include "tape/tap_blocks.h"

int buildProgramHeader(BuildState&, const std::string&, int programLength) {
  return programLength + 22;
}
int buildCodeHeader(BuildState&, const std::string&, int dataLength, int) { return dataLength + 24; }
void saveLoaderTape(BuildState&, const std::string&, int) {}
