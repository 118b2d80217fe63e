#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"
#include "core/memory_map.h"

// The song routines call the player at `playerOrg` and store the song's address after it
// (49152 and 49153 unless a game image moves the player).
std::vector<std::string> musicPlaybackAsmLines(int songCount,
                                               int playerOrg = memoryMap::playerStart);
std::vector<std::string> irIncludeAsmLines(int songCount);

// `report`: the "Generating asm" line (not when the player moves and the file is written
// again).
void writeMusicPlaybackAsm(BuildState& state, int songCount, int playerOrg = memoryMap::playerStart,
                           bool report = true);
void writeIrIncludeAsm(BuildState& state, int songCount);
