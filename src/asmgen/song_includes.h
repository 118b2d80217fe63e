#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// "MUSICSTART" followed by "+MUSLEN1" ... "+MUSLEN<n-1>": where song n lies once unpacked.
std::string songDestination(int songNumber);

std::vector<std::string> musicAsmLines(int songCount);
std::vector<std::string> musicDepacksAsmLines(int songCount);

void writeMusicAsm(BuildState& state, int songCount);
void writeMusicDepacksAsm(BuildState& state, int songCount);
