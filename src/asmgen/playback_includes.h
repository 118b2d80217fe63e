#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

std::vector<std::string> musicPlaybackAsmLines(int songCount);
std::vector<std::string> irIncludeAsmLines(int songCount);

void writeMusicPlaybackAsm(BuildState& state, int songCount);
void writeIrIncludeAsm(BuildState& state, int songCount);
